/*
 * Decides whether a name with '/' separators may be used below the installation folder and turns
 * an accepted one into an EntryName. checkEntryName judges the name as a whole, splits it at the
 * slashes and hands the pieces one by one to checkComponent, whose answer is the reason for
 * refusal, or empty text when the piece is acceptable. Comparisons with reserved names go through
 * sameFileKey, so "Updater/UPDATER.LOG" is refused just like its lower-case form.
 */
#include "entry_name.h"

#include "layout.h"

#include <array>
#include <vector>

namespace updater {

namespace {

constexpr size_t kMaxName = 1024;
constexpr size_t kMaxComponent = 255;

// Only the part before the first dot counts: "Con.txt" gives "con" and is refused, while "com10"
// has five characters and passes.
bool isWindowsDevice(std::string_view component) {
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    const std::string base = sameFileKey(component.substr(0, component.find('.')));
    for (std::string_view device : kPlain)
        if (base == device)
            return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
           base[3] >= '1' && base[3] <= '9';
}

std::string checkComponent(std::string_view component) {
    if (component.empty())
        return "has an empty component";
    if (component == "." || component == "..")
        return "climbs with '" + std::string(component) + "'";
    if (component.size() > kMaxComponent)
        return "has a component longer than 255 bytes";
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
    // characters.
    for (unsigned char c : component) {
        if (c < 0x20 || c == 0x7f)
            return "holds a control character";
        if (c == '\\')
            return "holds a backslash";
        if (c == ':')
            return "holds a drive or stream colon";
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return "holds a character Windows forbids in names";
    }
    if (component.back() == '.' || component.back() == ' ')
        return "has a component ending in a dot or space";
    if (isWindowsDevice(component))
        return "names a Windows device";
    return {};
}

} // namespace

std::string sameFileKey(std::string_view text) {
    std::string key(text);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::optional<EntryName> checkEntryName(std::string_view name, std::string &why) {
    EntryName entry;
    if (name.empty() || name.size() > kMaxName) {
        why = "is empty or too long";
        return std::nullopt;
    }
    if (name.front() == '/') {
        why = "is absolute";
        return std::nullopt;
    }
    if (name.back() == '/') {
        entry.folder = true;
        name.remove_suffix(1);
    }
    std::vector<std::string_view> components;
    for (size_t start = 0;;) {
        const size_t slash = name.find('/', start);
        // For the last piece `slash` is npos, and substr stops at the end of the name. "a//" has
        // lost one slash by now and still yields "a" and "", so it is refused for the empty piece.
        components.push_back(name.substr(start, slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    for (std::string_view component : components) {
        why = checkComponent(component);
        if (!why.empty())
            return std::nullopt;
    }
    entry.text = std::string(name);
    const std::string key = sameFileKey(entry.text);
    if (sameFileKey(components.front()) == kWorkFolder ||
        key == std::string(kUpdaterFolder) + "/" + std::string(kLogFile)) {
        why = "names the updater's own working files";
        return std::nullopt;
    }
    try {
        // The u8string tells path that the bytes are UTF-8, whatever the system's narrow encoding.
        // Where paths are wide, the conversion can throw, and the catch turns that into a refusal.
        entry.relative = std::filesystem::path(std::u8string(name.begin(), name.end()));
    } catch (const std::exception &) {
        why = "is not valid UTF-8";
        return std::nullopt;
    }
    if (entry.relative.has_root_path() || !entry.relative.is_relative()) {
        why = "is absolute";
        return std::nullopt;
    }
    return entry;
}

} // namespace updater
