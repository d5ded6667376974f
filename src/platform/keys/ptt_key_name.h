#pragma once

// Display names of push-to-talk keys, by Windows virtual-key code (UTF-8).

#include <optional>
#include <string>

namespace keys {

// "Atanmadı" for no key; otherwise the key's name, its character (digits and capital letters),
// or "Tuş " followed by the code.
std::string pttKeyName(std::optional<int> code);

} // namespace keys
