#pragma once

#include <filesystem>
#include <string>

namespace updater {

// Packs every file below `root` into a new zip file `out`, named relative to `root` with '/'
// separators, in name order, each with its executable bit. Refuses links and any name the updater
// would refuse; leaves out the updater's working folder and log.
bool packFolder(const std::filesystem::path &root, const std::filesystem::path &out,
                std::string &error);

} // namespace updater
