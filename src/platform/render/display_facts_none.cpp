// Platforms whose display says nothing we use: Qt's own choice stands.
#include "platform/render/quick_backend.h"

namespace quickbackend {

std::optional<DisplayFacts> queryDisplay() {
    return std::nullopt;
}

} // namespace quickbackend
