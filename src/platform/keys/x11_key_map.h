#pragma once

// X keysyms as Windows virtual-key codes, so that a push-to-talk key saved on one machine means
// the same key on another. Keys are named by the keysym of their first group and level, the one
// printed on the key cap of a US layout.

#include <optional>

namespace keys {

// The virtual-key code of a keysym (an X KeySym value), or none for keys without one.
std::optional<int> virtualKeyOfKeysym(unsigned long keysym);

} // namespace keys
