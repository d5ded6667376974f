#pragma once

#include "entry_name.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace updater {

// Unpacks a verified zip into `staging`. Every entry is checked first, and one bad entry refuses
// the whole archive before anything is written: more entries or more bytes in all than the limits
// of layout.h (as the central directory declares them; an entry that then yields more or less
// than it declared refuses the archive while unpacking), a name that checkEntryName refuses
// (its bytes as stored, so one that is not UTF-8), a symbolic
// link or other special file (by the entry's Unix mode or Windows reparse flag), an encrypted
// entry, two names for one file, or a name used both as a file and as a folder. Files are written
// with their executable bit and pushed to the disk; `files` receives each file's name.
bool unpackArchive(std::span<const unsigned char> zip, const std::filesystem::path &staging,
                   std::vector<EntryName> &files, std::string &error);

} // namespace updater
