#pragma once

#include "session/realtime/socket_io_options.h"

#include <QEventLoop>
#include <QTimer>

// A barrier for "the client did not reconnect": any reconnection the client has scheduled so
// far waits at most reconnectionDelayMax on a precise timer. A precise timer started now for
// longer expires after it, and expired timers are delivered in order of expiry, so once this
// returns every reconnection that was going to start has started (and said so).
inline void passLongestBackoff(const realtime::SocketIoOptions &options) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(options.reconnectionDelayMax + std::chrono::milliseconds(1));
    loop.exec();
}
