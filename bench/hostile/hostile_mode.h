#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// One hostile mode as the benchmark runs it: the workspace booted against the hostile service,
// then the service misbehaves in that one way while the interface thread's stalls, the
// process's peak memory and the service's pings are measured.
namespace hostile {

// The modes, in the order they run.
QStringList modes();
// Runs `mode` in this process and returns its figures (name to value); an empty map when the
// mode did not come to its end.
QMap<QString, double> runMode(const QString &mode);

// The service's ping clock during a mode, and the time it gives a pong.
inline constexpr int pingIntervalMs = 200;
inline constexpr int pingTimeoutMs = 5000;

} // namespace hostile
