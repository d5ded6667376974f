/*
 * Writes zip archives through libzip in a scratch file and hands back their bytes. Both public
 * functions go through write, which starts from nothing or from a given archive, lets addAll queue
 * the entries, and reads the closed file back.
 */
#include "crafted_zip.h"

#include <zip.h>

namespace updtest {

namespace {

bool addAll(zip_t *archive, const std::vector<CraftedEntry> &entries) {
    for (const CraftedEntry &entry : entries) {
        // The final 0 leaves the data with the caller: libzip reads it during zip_close, so the
        // entries must outlive that call.
        zip_source_t *source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            expect(false, "libzip would not add " + entry.name + ": " + zip_strerror(archive));
            // A source belongs to the archive once added, so only a refused one is freed here.
            if (source)
                zip_source_free(source);
            return false;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // The Unix mode goes in the upper 16 bits: 0100644 becomes 0x81A40000.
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
    zip_t *archive = zip_open(file.c_str(), base ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        expect(false, "libzip cannot open " + file.string());
        return {};
    }
    // A successful zip_close frees the archive; after a failure it is still open and needs
    // zip_discard.
    if (!addAll(archive, entries) || zip_close(archive) != 0) {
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

} // namespace updtest
