#pragma once

#include <chrono>

namespace realtime {

// Connection timing. The defaults are those of the standard Socket.IO client; tests shorten them.
struct SocketIoOptions {
    // Delay before reconnection attempt n (from 0): reconnectionDelay x 2^n, varied at random by
    // up to +-randomizationFactor, never above reconnectionDelayMax.
    std::chrono::milliseconds reconnectionDelay{1000};
    std::chrono::milliseconds reconnectionDelayMax{5000};
    double randomizationFactor = 0.5;
    // An attempt that has not reached a connected namespace by then is abandoned.
    std::chrono::milliseconds connectTimeout{20000};
};

// The delay before reconnection attempt `attempt` (counting from 0). `jitter` in [-1, 1] picks the
// random variation: -1 is the shortest delay, 1 the longest.
std::chrono::milliseconds reconnectDelay(const SocketIoOptions &options, int attempt,
                                         double jitter);

} // namespace realtime
