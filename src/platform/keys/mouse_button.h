#pragma once

// The mouse's side buttons (back and forward) as push-to-talk keys. They are stored and compared
// as the Windows virtual-key codes of those buttons, so a button chosen on one system is the same
// button on the other. The left, right and middle buttons are never reported: they click.
// Plain C++: shared by the key watchers of both platforms.

#include "platform/keys/key_transition.h"

#include <cstdint>
#include <optional>

namespace keys {

inline constexpr int xButton1VirtualKey = 5; // VK_XBUTTON1, the back button
inline constexpr int xButton2VirtualKey = 6; // VK_XBUTTON2, the forward button

// The messages of the Windows low-level mouse hook for the side buttons, and the button numbers
// in the high word of the record's mouseData.
inline constexpr std::uintptr_t xButtonDownMessage = 0x020B; // WM_XBUTTONDOWN
inline constexpr std::uintptr_t xButtonUpMessage = 0x020C;   // WM_XBUTTONUP
inline constexpr unsigned xButton1 = 1;                      // XBUTTON1
inline constexpr unsigned xButton2 = 2;                      // XBUTTON2

constexpr KeyTransition transitionOfMouseMessage(std::uintptr_t message) {
    if (message == xButtonDownMessage)
        return KeyTransition::Down;
    if (message == xButtonUpMessage)
        return KeyTransition::Up;
    return KeyTransition::Other;
}

// The virtual-key code of a side button of the Windows hook (XBUTTON1 or XBUTTON2).
constexpr std::optional<int> virtualKeyOfXButton(unsigned button) {
    if (button == xButton1)
        return xButton1VirtualKey;
    if (button == xButton2)
        return xButton2VirtualKey;
    return std::nullopt;
}

// The virtual-key code of an X11 pointer button: 8 is back and 9 forward; 1 to 3 are the clicking
// buttons and 4 to 7 the wheel, none of which is reported.
constexpr std::optional<int> virtualKeyOfX11Button(int button) {
    if (button == 8)
        return xButton1VirtualKey;
    if (button == 9)
        return xButton2VirtualKey;
    return std::nullopt;
}

} // namespace keys
