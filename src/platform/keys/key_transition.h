#pragma once

// What a global key event did to its key. Plain C++: shared by the key watchers and by the
// push-to-talk logic they feed.

#include <cstdint>

namespace keys {

enum class KeyTransition { Down, Up, Other };

// The message codes of the Windows low-level keyboard hook. The system variants come while Alt is
// held (or for F10), and count as the same transitions.
inline constexpr std::uintptr_t keyDownMessage = 256;    // WM_KEYDOWN
inline constexpr std::uintptr_t keyUpMessage = 257;      // WM_KEYUP
inline constexpr std::uintptr_t sysKeyDownMessage = 260; // WM_SYSKEYDOWN
inline constexpr std::uintptr_t sysKeyUpMessage = 261;   // WM_SYSKEYUP

constexpr KeyTransition transitionOfKeyMessage(std::uintptr_t message) {
    if (message == keyDownMessage || message == sysKeyDownMessage)
        return KeyTransition::Down;
    if (message == keyUpMessage || message == sysKeyUpMessage)
        return KeyTransition::Up;
    return KeyTransition::Other;
}

} // namespace keys
