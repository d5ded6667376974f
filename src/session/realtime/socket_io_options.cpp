#include "session/realtime/socket_io_options.h"

#include <algorithm>
#include <cmath>

namespace realtime {

std::chrono::milliseconds reconnectDelay(const SocketIoOptions &options, int attempt,
                                         double jitter) {
    const double cap = static_cast<double>(options.reconnectionDelayMax.count());
    // Past 2^62 the product is above any cap anyway; the bound keeps pow() finite.
    const double base = static_cast<double>(options.reconnectionDelay.count()) *
                        std::pow(2.0, std::clamp(attempt, 0, 62));
    const double factor = std::clamp(options.randomizationFactor, 0.0, 1.0);
    const double varied = base + std::clamp(jitter, -1.0, 1.0) * factor * base;
    return std::chrono::milliseconds(static_cast<long long>(std::floor(std::min(varied, cap))));
}

} // namespace realtime
