/*
 * Builds a release archive from a folder tree. packFolder has collect gather and check the files,
 * tests the list against the limits in layout.h, and only then opens the archive and hands each
 * item to add. Names go through the same checkEntryName that guards entry names elsewhere, so a
 * bad name stops the packing. libzip writes the data when the archive is closed, so success is
 * known only after zip_close.
 */
#include "pack.h"

#include "entry_name.h"
#include "files.h"
#include "layout.h"

#include <algorithm>
#include <vector>

#include <zip.h>

namespace updater {

namespace fs = std::filesystem;

namespace {

struct Item {
    std::string name;
    fs::path file;
    bool executable = false;
};

// Fills `items` with regular files only, so an empty folder leaves no trace in the archive.
bool collect(const fs::path &root, std::vector<Item> &items, std::string &error) {
    const std::string log = std::string(kUpdaterFolder) + "/" + std::string(kLogFile);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(root);
        const std::string name = displayPath(relative);
        if (sameFileKey(name) == kWorkFolder || sameFileKey(name) == log) {
            // Keeps the iterator from descending into the work folder; for the log, a plain file,
            // it changes nothing.
            it.disable_recursion_pending();
            continue;
        }
        // Looks at the entry itself and not at a link's target, so that links reach the refusal
        // below.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        if (fs::is_directory(status))
            continue;
        if (!fs::is_regular_file(status)) {
            error = name + " is a link or special file";
            return false;
        }
        std::string why;
        if (!checkEntryName(name, why)) {
            error = name + " " + why;
            return false;
        }
        const bool executable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
        items.push_back({name, it->path(), executable});
    }
    // The loop also stops on an error, so a partial listing must be told apart from a finished one
    // here.
    if (ec) {
        error = "cannot list " + displayPath(root) + ": " + ec.message();
        return false;
    }
    // Directory order varies between systems; sorting by name makes the entry order depend on the
    // names alone.
    std::sort(items.begin(), items.end(),
              [](const Item &a, const Item &b) { return a.name < b.name; });
    return true;
}

bool add(zip_t *archive, const Item &item, std::string &error) {
    zip_source_t *source = zip_source_file(archive, displayPath(item.file).c_str(), 0, -1);
    const zip_int64_t index =
        source ? zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds; after a failure it is still
        // ours to free.
        if (source)
            zip_source_free(source);
        error = "cannot add " + item.name + ": " + zip_strerror(archive);
        return false;
    }
    // Zip keeps the Unix mode in the upper 16 bits of the external attributes: an executable gets
    // 0100755, which is 0x81ed, stored as 0x81ed0000.
    const zip_uint32_t mode = 0100000 | (item.executable ? 0755 : 0644);
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     mode << 16);
    return true;
}

} // namespace

bool packFolder(const fs::path &root, const fs::path &out, std::string &error) {
    std::vector<Item> items;
    if (!collect(root, items, error))
        return false;
    if (items.empty()) {
        error = displayPath(root) + " holds no files";
        return false;
    }
    // The updater refuses an archive past its limits; so does the packer, before it writes.
    std::uintmax_t total = 0;
    for (const Item &item : items) {
        std::error_code ec;
        total += fs::file_size(item.file, ec);
    }
    if (items.size() > kMaxEntries || total > kMaxUnpackedSize) {
        error = displayPath(root) + " holds more than " + std::to_string(kMaxEntries) +
                " files or " + std::to_string(kMaxUnpackedSize) + " bytes";
        return false;
    }
    int code = 0;
    zip_t *archive = zip_open(displayPath(out).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        error = "cannot create " + displayPath(out);
        return false;
    }
    for (const Item &item : items) {
        if (!add(archive, item, error)) {
            // Discarding drops the pending changes and frees the handle without writing the
            // archive.
            zip_discard(archive);
            return false;
        }
    }
    // The source files are read here, so one that vanished or became unreadable since collect
    // fails at this point. A failed zip_close leaves the archive open, hence the discard after its
    // error text has been fetched.
    if (zip_close(archive) != 0) {
        error = "cannot write " + displayPath(out) + ": " + zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

} // namespace updater
