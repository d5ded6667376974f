#include "unpack.h"

#include "files.h"
#include "layout.h"
#include "platform.h"

#include <fstream>
#include <memory>
#include <set>

#include <zip.h>

namespace updater {

namespace fs = std::filesystem;

namespace {

// Unix file types in the high half of a zip entry's external attributes.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kTypeLink = 0120000;
constexpr zip_uint32_t kTypeFolder = 0040000;
constexpr zip_uint32_t kTypeFile = 0100000;
constexpr zip_uint32_t kWindowsReparsePoint = 0x400;

// Discards rather than closes: the archive is only read, so there are no changes to write back.
struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

struct Entry {
    zip_uint64_t index = 0;
    EntryName name;
    bool executable = false;
    zip_uint64_t size = 0; // as the central directory declares it
};

std::string printable(std::string_view raw);

// Reads one entry's name, attributes and declared size; empty `why` when it may be unpacked.
Entry inspect(zip_t *archive, zip_uint64_t index, std::string &why) {
    Entry entry;
    entry.index = index;
    // The name's bytes as stored, not converted from a guessed code page: a name that is not
    // UTF-8 is refused rather than read as something another tool would not see.
    const char *raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw) {
        why = "an entry has no readable name";
        return entry;
    }
    std::string reason;
    std::optional<EntryName> name = checkEntryName(raw, reason);
    // A refused name is logged with its odd bytes spelt out.
    const std::string label = "entry \"" + (name ? std::string(raw) : printable(raw)) + "\" ";
    if (!name) {
        why = label + reason;
        return entry;
    }
    entry.name = std::move(*name);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        why = label + "has unreadable attributes";
        return entry;
    }
    if (system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t mode = attributes >> 16;
        const zip_uint32_t type = mode & kTypeMask;
        if (type == kTypeLink) {
            why = label + "is a symbolic link";
            return entry;
        }
        if (type != 0 && type != kTypeFolder && type != kTypeFile) {
            why = label + "is a special file";
            return entry;
        }
        entry.name.folder = entry.name.folder || type == kTypeFolder;
        entry.executable = (mode & 0111) != 0;
    } else if (attributes & kWindowsReparsePoint) {
        why = label + "is a link (reparse point)";
        return entry;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 ||
        ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)) {
        why = label + "is encrypted or unreadable";
        return entry;
    }
    if (!(stat.valid & ZIP_STAT_SIZE)) {
        why = label + "does not declare its size";
        return entry;
    }
    entry.size = stat.size;
    return entry;
}

// A name that is not UTF-8, for the log: its bytes outside ASCII as \xNN.
std::string printable(std::string_view raw) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : raw) {
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += kDigits[c >> 4];
            text += kDigits[c & 0xf];
        }
    }
    return text;
}

// The sizes the central directory declares, against the limits, before anything is written.
std::string checkTotal(const std::vector<Entry> &entries) {
    zip_uint64_t total = 0;
    for (const Entry &entry : entries) {
        if (entry.size > kMaxUnpackedSize - total)
            return "the archive would unpack to more than " + std::to_string(kMaxUnpackedSize) +
                   " bytes";
        total += entry.size;
    }
    return {};
}

// Refuses two names for one file, and a name that is a file in one entry and a folder in another.
std::string checkLayout(const std::vector<Entry> &entries) {
    std::set<std::string> files;
    std::set<std::string> folders;
    for (const Entry &entry : entries) {
        const std::string key = sameFileKey(entry.name.text);
        if (entry.name.folder) {
            folders.insert(key);
        } else if (!files.insert(key).second) {
            return "entry \"" + entry.name.text + "\" appears twice";
        }
        // Records each parent as a folder even when the archive has no entry for it: the key
        // "a/b/c.txt" adds "a" and "a/b".
        for (size_t slash = key.find('/'); slash != std::string::npos;
             slash = key.find('/', slash + 1))
            folders.insert(key.substr(0, slash));
    }
    // Compared only once both sets are full, so entry order does not matter: a file "a" is refused
    // whether it comes before or after "a/b.txt".
    for (const std::string &folder : folders)
        if (files.count(folder))
            return "entry \"" + folder + "\" is both a file and a folder";
    return {};
}

// Writes one entry, holding it to its declared size and the archive to the total limit whatever
// its data turns out to hold; `written` counts the archive's bytes so far.
bool extract(zip_t *archive, const Entry &entry, const fs::path &target, zip_uint64_t &written,
             std::string &error) {
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(archive, entry.index, 0),
                                                          &zip_fclose);
    if (!in) {
        error = "cannot open entry \"" + entry.name.text + "\": " + zip_strerror(archive);
        return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(64 * 1024);
    zip_uint64_t size = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            error = "entry \"" + entry.name.text + "\" is damaged: " + zip_file_strerror(in.get());
            return false;
        }
        if (got == 0)
            break;
        size += static_cast<zip_uint64_t>(got);
        written += static_cast<zip_uint64_t>(got);
        if (size > entry.size || written > kMaxUnpackedSize) {
            error = "entry \"" + entry.name.text + "\" holds more than the archive declares";
            return false;
        }
        out.write(buffer.data(), static_cast<std::streamsize>(got));
    }
    if (size != entry.size) {
        error = "entry \"" + entry.name.text + "\" holds less than the archive declares";
        return false;
    }
    out.close();
    if (!out || platform::flushFile(target)) {
        error = "cannot write " + displayPath(target);
        return false;
    }
    platform::setExecutable(target, entry.executable);
    return true;
}

} // namespace

bool unpackArchive(std::span<const unsigned char> zip, const fs::path &staging,
                   std::vector<EntryName> &files, std::string &error) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t *source = zip_source_buffer_create(zip.data(), zip.size(), 0, &zipError);
    Zip archive(source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError)
                       : nullptr);
    if (!archive) {
        error = std::string("not a readable zip archive: ") + zip_error_strerror(&zipError);
        if (source)
            zip_source_free(source);
        zip_error_fini(&zipError);
        return false;
    }
    zip_error_fini(&zipError);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<zip_uint64_t>(count) > kMaxEntries) {
        error = "the archive holds more than " + std::to_string(kMaxEntries) + " entries";
        return false;
    }
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        std::string why;
        entries.push_back(inspect(archive.get(), static_cast<zip_uint64_t>(i), why));
        if (!why.empty()) {
            error = why;
            return false;
        }
    }
    for (const auto &check : {checkLayout, checkTotal}) {
        if (std::string why = check(entries); !why.empty()) {
            error = why;
            return false;
        }
    }

    std::error_code ec;
    fs::create_directories(staging, ec);
    zip_uint64_t written = 0;
    for (const Entry &entry : entries) {
        const fs::path target = staging / entry.name.relative;
        fs::create_directories(entry.name.folder ? target : target.parent_path(), ec);
        if (ec) {
            error = "cannot create folder for " + entry.name.text + ": " + ec.message();
            return false;
        }
        if (entry.name.folder)
            continue;
        if (!extract(archive.get(), entry, target, written, error))
            return false;
        files.push_back(entry.name);
    }
    return true;
}

} // namespace updater
