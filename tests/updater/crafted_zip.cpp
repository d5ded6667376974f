/*
 * Builds zip archives through libzip in a scratch file and returns their bytes, or patches the
 * bytes of a finished one. Making a new archive and extending an existing one share one path: open
 * the file, add the entries, close it, read it back and delete it. libzip reads the entries' data
 * only at the close, so their sources have to live until then. Failures are reported through the
 * harness's expect() and give empty bytes, while a patch that misses its headers is reported but
 * still returns the archive.
 */
#include "crafted_zip.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <zip.h>

namespace updtest {

namespace {

// A libzip source of zero bytes, made as they are read: an entry of any size without the memory.
struct Zeros {
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    zip_error_t error{};
};

// libzip calls this with one command at a time, and `state` is the entry's Zeros.
zip_int64_t readZeros(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command) {
    auto *zeros = static_cast<Zeros *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Opening rewinds, so the source can be read more than once.
        zeros->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Never more than is left: a size of 10 read in pieces of 4 gives 4, 4, 2 and then 0,
        // which libzip takes as the end of the data.
        const zip_uint64_t n = std::min<zip_uint64_t>(length, zeros->size - zeros->offset);
        std::memset(data, 0, n);
        zeros->offset += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->size = zeros->size;
        // Only the fields marked valid are looked at, so the size is all this source declares.
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&zeros->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default: // close, free: the states belong to write() below
        return 0;
    }
}

using ZeroStates = std::vector<std::unique_ptr<Zeros>>;

bool addAll(zip_t *archive, const std::vector<CraftedEntry> &entries, ZeroStates &zeros) {
    for (const CraftedEntry &entry : entries) {
        zip_source_t *source = nullptr;
        if (entry.zeros) {
            // Held by pointer because libzip keeps the address: the vector may move its elements
            // as it grows, but not what they point to.
            zeros.push_back(std::make_unique<Zeros>());
            zeros.back()->size = entry.zeros;
            source = zip_source_function(archive, readZeros, zeros.back().get());
        } else {
            // The last argument 0 leaves the buffer with the caller; libzip neither copies nor
            // frees it, so `entries` must outlive the close.
            source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        }
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.c_str(), source,
                                  entry.rawName ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_UTF_8)
                   : -1;
        if (index < 0) {
            expect(false, "libzip would not add " + entry.name + ": " + zip_strerror(archive));
            // A successful add hands the source to the archive; after a failed one it still
            // belongs to the caller.
            if (source)
                zip_source_free(source);
            return false;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // Unix keeps the mode in the upper 16 bits of the attributes: 0100644 becomes 0x81A40000.
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, entry.unixMode << 16);
        if (entry.store)
            zip_set_file_compression(archive, at, ZIP_CM_STORE, 0);
    }
    return true;
}

Bytes write(const Bytes *base, const std::vector<CraftedEntry> &entries, const fs::path &scratch) {
    const fs::path file = scratch / "crafted.zip";
    if (base)
        writeBytes(file, *base);
    int code = 0;
    // With a base the file is opened as it stands and keeps its entries; without one, anything
    // left at that path is emptied.
    zip_t *archive = zip_open(file.c_str(), base ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        expect(false, "libzip cannot open " + file.string());
        return {};
    }
    ZeroStates zeros; // outlives the archive, which reads them as it closes
    // The close does the actual writing. When it fails the archive stays open, so it is discarded
    // in both cases.
    if (!addAll(archive, entries, zeros) || zip_close(archive) != 0) {
        zip_discard(archive);
        expect(false, "libzip cannot write " + file.string());
        return {};
    }
    Bytes bytes = readBytes(file);
    fs::remove(file);
    return bytes;
}

} // namespace

Bytes craftZip(const std::vector<CraftedEntry> &entries, const fs::path &scratch) {
    return write(nullptr, entries, scratch);
}

Bytes withEntries(const Bytes &zip, const std::vector<CraftedEntry> &entries,
                  const fs::path &scratch) {
    return write(&zip, entries, scratch);
}

Bytes withDeclaredSize(Bytes zip, const std::string &name, std::uint32_t size) {
    const auto read16 = [&](size_t at) { return size_t(zip[at]) | size_t(zip[at + 1]) << 8; };
    // Zip numbers are little-endian: 0x01020304 is written as 04 03 02 01.
    const auto write32 = [&](size_t at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = static_cast<unsigned char>(size >> (8 * i));
    };
    const auto named = [&](size_t at) {
        return at + name.size() <= zip.size() &&
               std::memcmp(zip.data() + at, name.data(), name.size()) == 0;
    };
    int patched = 0;
    // Scans for both headers by signature, name length and name. 46 bytes is the fixed part of a
    // central header, the longer of the two, so the fixed fields are in range at each step;
    // `named` checks the end of the name itself.
    for (size_t at = 0; at + 46 <= zip.size(); ++at) {
        const bool local = zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 3 &&
                           zip[at + 3] == 4 && read16(at + 26) == name.size() && named(at + 30);
        const bool central = zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 1 &&
                             zip[at + 3] == 2 && read16(at + 28) == name.size() && named(at + 46);
        if (local)
            write32(at + 22);
        if (central)
            write32(at + 24);
        patched += local || central;
    }
    // One local and one central header: a name that is missing or occurs twice fails here.
    expect(patched == 2, "the headers of " + name + " were not found to patch");
    return zip;
}

} // namespace updtest
