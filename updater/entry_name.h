#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// An archive entry's name, checked to stay below the installation folder.
struct EntryName {
    std::string text;               // components joined by '/', without a trailing slash
    std::filesystem::path relative; // the same, as a path relative to the installation folder
    bool folder = false;            // the name ended in '/'
};

// Refuses (and says why) a name that is empty, not valid UTF-8, absolute, climbs with "..", holds a
// backslash, a drive colon, a control character or a character Windows forbids, has an empty
// component or one ending in a dot or space (which Windows strips), names a Windows device, or
// reaches into the updater's own working files or log.
std::optional<EntryName> checkEntryName(std::string_view name, std::string &why);

// The same key for two names that Windows takes for one file (letters folded to lower case).
std::string sameFileKey(std::string_view text);

} // namespace updater
