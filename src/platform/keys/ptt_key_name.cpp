/*
 * Looks a key code up in a fixed table first, then works out keypad digits, function keys, digits
 * and letters from their code ranges, and shows whatever is left by its number.
 */
#include "platform/keys/ptt_key_name.h"

#include <array>
#include <string_view>

namespace keys {

namespace {

struct KeyName {
    int code;
    std::string_view name;
};

// Left and right modifiers have separate entries; the side-neutral codes 16 to 18 have none, so 16
// comes out as "Tuş 16". The punctuation follows the US layout. An entry here wins over the ranges
// in pttKeyName.
constexpr std::array keyNames{
    KeyName{5, "Fare 4"},      KeyName{6, "Fare 5"},      KeyName{8, "Backspace"},
    KeyName{9, "Tab"},         KeyName{13, "Enter"},      KeyName{19, "Pause"},
    KeyName{20, "Caps Lock"},  KeyName{27, "Esc"},        KeyName{32, "Boşluk"},
    KeyName{33, "Page Up"},    KeyName{34, "Page Down"},  KeyName{35, "End"},
    KeyName{36, "Home"},       KeyName{37, "Sol Ok"},     KeyName{38, "Yukarı Ok"},
    KeyName{39, "Sağ Ok"},     KeyName{40, "Aşağı Ok"},   KeyName{45, "Insert"},
    KeyName{46, "Delete"},     KeyName{91, "Sol Win"},    KeyName{92, "Sağ Win"},
    KeyName{160, "Sol Shift"}, KeyName{161, "Sağ Shift"}, KeyName{162, "Sol Ctrl"},
    KeyName{163, "Sağ Ctrl"},  KeyName{164, "Sol Alt"},   KeyName{165, "Sağ Alt"},
    KeyName{186, ";"},         KeyName{187, "="},         KeyName{188, ","},
    KeyName{189, "-"},         KeyName{190, "."},         KeyName{191, "/"},
    KeyName{192, "`"},         KeyName{219, "["},         KeyName{220, "\\"},
    KeyName{221, "]"},         KeyName{222, "'"},
};

std::string withNumber(std::string_view prefix, int number) {
    std::string text(prefix);
    text.append(std::to_string(number));
    return text;
}

} // namespace

std::string pttKeyName(std::optional<int> code) {
    if (!code)
        return "Atanmadı";
    const int key = *code;
    for (const auto &entry : keyNames) {
        if (entry.code == key)
            return std::string(entry.name);
    }
    if (key >= 96 && key <= 105)
        return withNumber("Num ", key - 96);
    // F1 is code 112, hence 111: 123 gives "F12", while 124 falls through to "Tuş 124".
    if (key >= 112 && key <= 123)
        return withNumber("F", key - 111);
    // These codes equal the ASCII codes of the characters, so 65 gives "A", a single byte that is
    // also valid UTF-8.
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        return std::string(1, static_cast<char>(key));
    return withNumber("Tuş ", key);
}

} // namespace keys
