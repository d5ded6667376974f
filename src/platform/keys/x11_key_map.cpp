/*
 * Turns a keysym into a virtual-key code in two stages: runs of consecutive keysyms are computed
 * by offset, and the rest is looked up in a constant table. A keysym that neither stage knows
 * yields no value. Several keysyms may share one code, so a code does not lead back to a single
 * keysym. Nothing is stored between calls.
 */
#include "platform/keys/x11_key_map.h"

#include <X11/keysym.h>

#include <array>

namespace keys {

namespace {

// Codes may repeat across rows (Return and the keypad's Enter both give 13), but a keysym belongs
// in one row only, since the first match ends the search.
struct KeyPair {
    unsigned long keysym;
    int virtualKey;
};

// Keys named one by one. Ranges (letters, digits, function keys, keypad digits) are computed.
constexpr std::array namedKeys{
    KeyPair{XK_BackSpace, 8}, KeyPair{XK_Tab, 9}, KeyPair{XK_ISO_Left_Tab, 9},
    KeyPair{XK_Return, 13}, KeyPair{XK_KP_Enter, 13}, KeyPair{XK_Pause, 19},
    KeyPair{XK_Caps_Lock, 20}, KeyPair{XK_Escape, 27}, KeyPair{XK_space, 32}, KeyPair{XK_Prior, 33},
    KeyPair{XK_Next, 34}, KeyPair{XK_End, 35}, KeyPair{XK_Home, 36}, KeyPair{XK_Left, 37},
    KeyPair{XK_Up, 38}, KeyPair{XK_Right, 39}, KeyPair{XK_Down, 40}, KeyPair{XK_Print, 44},
    KeyPair{XK_Insert, 45}, KeyPair{XK_Delete, 46}, KeyPair{XK_Super_L, 91},
    KeyPair{XK_Super_R, 92}, KeyPair{XK_Menu, 93},
    // The keypad without Num Lock: the same physical keys as the digits.
    KeyPair{XK_KP_Insert, 96}, KeyPair{XK_KP_End, 97}, KeyPair{XK_KP_Down, 98},
    KeyPair{XK_KP_Next, 99}, KeyPair{XK_KP_Left, 100}, KeyPair{XK_KP_Begin, 101},
    KeyPair{XK_KP_Right, 102}, KeyPair{XK_KP_Home, 103}, KeyPair{XK_KP_Up, 104},
    KeyPair{XK_KP_Prior, 105}, KeyPair{XK_KP_Multiply, 106}, KeyPair{XK_KP_Add, 107},
    KeyPair{XK_KP_Separator, 108}, KeyPair{XK_KP_Subtract, 109}, KeyPair{XK_KP_Decimal, 110},
    KeyPair{XK_KP_Delete, 110}, KeyPair{XK_KP_Divide, 111}, KeyPair{XK_Num_Lock, 144},
    KeyPair{XK_Scroll_Lock, 145}, KeyPair{XK_Shift_L, 160}, KeyPair{XK_Shift_R, 161},
    KeyPair{XK_Control_L, 162}, KeyPair{XK_Control_R, 163}, KeyPair{XK_Alt_L, 164},
    KeyPair{XK_Meta_L, 164}, KeyPair{XK_Alt_R, 165}, KeyPair{XK_Meta_R, 165},
    KeyPair{XK_ISO_Level3_Shift, 165}, KeyPair{XK_semicolon, 186}, KeyPair{XK_equal, 187},
    KeyPair{XK_comma, 188}, KeyPair{XK_minus, 189}, KeyPair{XK_period, 190}, KeyPair{XK_slash, 191},
    KeyPair{XK_grave, 192}, KeyPair{XK_bracketleft, 219}, KeyPair{XK_backslash, 220},
    KeyPair{XK_bracketright, 221}, KeyPair{XK_apostrophe, 222},
    KeyPair{XK_less, 226}, // the extra key beside left Shift on ISO keyboards
};

} // namespace

std::optional<int> virtualKeyOfKeysym(unsigned long keysym) {
    // Both cases of a letter give the code of its capital: XK_c lies 2 past XK_a, so it becomes
    // 67, and so does XK_C.
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<int>(keysym - XK_a) + 65;
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<int>(keysym - XK_A) + 65;
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<int>(keysym - XK_0) + 48;
    // Keypad digits stay apart from the top row: XK_KP_5 gives 101 while XK_5 gives 53. The table
    // gives XK_KP_Begin 101 too, so that key keeps its code whatever Num Lock says.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<int>(keysym - XK_KP_0) + 96;
    // F1 to F24 have consecutive keysyms, so F24 is 112 + 23 = 135.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<int>(keysym - XK_F1) + 112;
    // The rows are not ordered by keysym, so a binary search would miss entries.
    for (const auto &pair : namedKeys) {
        if (pair.keysym == keysym)
            return pair.virtualKey;
    }
    return std::nullopt;
}

} // namespace keys
