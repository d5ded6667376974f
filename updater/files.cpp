/*
 * Reads files whole under a size limit and replaces files without showing a half-written state.
 * The writer works on a sibling file in a fixed order: write, close, flush, rename, flush the
 * folder.
 */
#include "files.h"

#include "platform.h"

#include <fstream>

namespace updater {

std::optional<std::vector<unsigned char>> readFile(const fs::path &file, std::uintmax_t limit,
                                                   std::string &error) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        error = "cannot read " + displayPath(file) + ": " + ec.message();
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory; exactly
    // `limit` bytes are still accepted.
    if (size > limit) {
        error = displayPath(file) + " is larger than " + std::to_string(limit) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> data(static_cast<size_t>(size));
    // If the file shrank after file_size, the read falls short and fails here instead of returning
    // a buffer padded with zeros.
    if (!in || !in.read(reinterpret_cast<char *>(data.data()),
                        static_cast<std::streamsize>(data.size()))) {
        error = "cannot read " + displayPath(file);
        return std::nullopt;
    }
    return data;
}

std::error_code writeFileAtomically(const fs::path &file, std::span<const unsigned char> data) {
    fs::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        // Closing pushes out the stream's buffer, so a write error such as a full disk shows in
        // the test below.
        out.close();
        if (!out)
            return std::make_error_code(std::errc::io_error);
    }
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // incomplete content.
    if (std::error_code ec = platform::flushFile(temporary))
        return ec;
    if (std::error_code ec = platform::moveReplacing(temporary, file))
        return ec;
    platform::flushFolder(file.parent_path());
    return {};
}

std::error_code writeFileAtomically(const fs::path &file, std::string_view text) {
    return writeFileAtomically(
        file, std::span(reinterpret_cast<const unsigned char *>(text.data()), text.size()));
}

std::string displayPath(const fs::path &path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace updater
