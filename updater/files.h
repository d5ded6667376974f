#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace updater {

namespace fs = std::filesystem;

// Reads a whole file; refuses one larger than `limit` bytes.
std::optional<std::vector<unsigned char>> readFile(const fs::path &file, std::uintmax_t limit,
                                                   std::string &error);

// Writes `data` to a file beside `file`, pushes it to the disk and renames it over `file`, so a
// reader sees either the old or the new content whole.
std::error_code writeFileAtomically(const fs::path &file, std::span<const unsigned char> data);
std::error_code writeFileAtomically(const fs::path &file, std::string_view text);

// The path as UTF-8 with forward slashes, for logs and lists.
std::string displayPath(const fs::path &path);

} // namespace updater
