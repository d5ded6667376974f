/*
 * Decides whether an archive entry's name may become a path below the installation folder.
 * checkEntryName tests the whole name first (length, UTF-8, leading slash), then splits it at '/'
 * and passes each component to checkComponent, and last compares it with the updater's own files.
 * The first failed test puts its reason in `why` and ends the check. Comparisons that must ignore
 * case go through sameFileKey.
 */
#include "entry_name.h"

#include "layout.h"

#include <array>
#include <vector>

namespace updater {

namespace {

constexpr size_t kMaxName = 1024;
constexpr size_t kMaxComponent = 255;

// Only the part before the first dot counts, in any case: "COM1.txt" gives "com1" and is refused,
// while "com10" and "com0" pass.
bool isWindowsDevice(std::string_view component) {
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    const std::string base = sameFileKey(component.substr(0, component.find('.')));
    for (std::string_view device : kPlain)
        if (base == device)
            return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
           base[3] >= '1' && base[3] <= '9';
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool isUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t code = 0;
        // The lead byte fixes the length. 0xc0 and 0xc1 are left out because they could only begin
        // overlong forms of ASCII, and anything above 0xf4 would pass U+10FFFF.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms show only once decoded: e0 80 af yields 0x2f, below the 0x800 that three
        // bytes must reach.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10ffff ||
            (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

// Returns an empty string for an acceptable component, otherwise a phrase that reads on after the
// entry's name. The empty test comes first because back() below needs at least one character.
std::string checkComponent(std::string_view component) {
    if (component.empty())
        return "has an empty component";
    if (component == "." || component == "..")
        return "climbs with '" + std::string(component) + "'";
    if (component.size() > kMaxComponent)
        return "has a component longer than 255 bytes";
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

// Folds only A to Z, so the bytes of multi-byte UTF-8 characters stay as they are.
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
    if (!isUtf8(name)) {
        why = "is not valid UTF-8";
        return std::nullopt;
    }
    if (name.front() == '/') {
        why = "is absolute";
        return std::nullopt;
    }
    // Only one slash is taken off, so "a//" still ends in an empty component and is refused.
    if (name.back() == '/') {
        entry.folder = true;
        name.remove_suffix(1);
    }
    std::vector<std::string_view> components;
    for (size_t start = 0;;) {
        const size_t slash = name.find('/', start);
        // Without a further slash the count is huge and substr cuts it at the end of the name,
        // which yields the last component.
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
    // The layout names are lower case already, so the folded key can be compared directly. The
    // work folder is matched by first component, which covers everything below it; the log by its
    // full name.
    if (sameFileKey(components.front()) == kWorkFolder ||
        key == std::string(kUpdaterFolder) + "/" + std::string(kLogFile)) {
        why = "names the updater's own working files";
        return std::nullopt;
    }
    // Building a path from UTF-8 may convert the encoding and throw; that becomes a refusal here.
    try {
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
