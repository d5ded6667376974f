#include "hostile_mode.h"

#include "hostile_workspace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>

namespace hostile {

namespace {
using Body = HostileService::Body;
constexpr double MiB = 1024.0 * 1024.0;

// The process's peak resident memory so far, in MB.
double peakMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// How late a 10 ms timer on this thread fires at worst: the longest stall of the interface
// thread, less the timer's own interval.
class StallMeter {
public:
    StallMeter() {
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _worstMs = std::max(_worstMs, double(now - _last) / 1e6 - intervalMs);
            _last = now;
        });
        _clock.start();
        _last = 0;
        _timer.start(intervalMs);
    }
    double worstMs() const { return _worstMs; }

private:
    static constexpr int intervalMs = 10;
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    double _worstMs = 0;
};

// A reply that never ends, asked for by the workspace itself.
bool endlessReply(HostileWorkspace &w, const QString &mode, QMap<QString, double> &out) {
    auto &f = w.service.figures();
    if (mode == u"servers") {
        w.service.setRoute("/servers", {Body::Endless});
        w.service.sendEvent(QStringLiteral("server_list_updated"), QJsonObject());
    } else if (mode == u"history") {
        w.service.setRoute("/channels/ch:10/messages", {Body::Endless});
        w.state->conversation()->_openServerChannel(QStringLiteral("1"), {{"id", 10}});
    } else {
        w.service.setRoute("/version", {mode == u"version" ? Body::Endless : Body::Trickle});
        w.state->update()->_checkForUpdate();
    }
    QElapsedTimer clock;
    clock.start();
    if (!QTest::qWaitFor([&] { return f.repliesCutByClient >= 1; }, 30000))
        return false;
    out[QStringLiteral("cut_s")] = clock.elapsed() / 1000.0;
    out[QStringLiteral("written_mb")] = f.bytesBeforeCut / MiB;
    return true;
}

// A realtime message of 60 MB, whole or in fragments: dropped, then the connection returns.
bool oversized(HostileWorkspace &w, bool fragmented, QMap<QString, double> &out) {
    auto &f = w.service.figures();
    QElapsedTimer clock;
    clock.start();
    w.service.sendOversized(60'000'000, fragmented);
    if (!QTest::qWaitFor([&] { return f.sessions == 2 && w.state->connected(); }, 30000))
        return false;
    out[QStringLiteral("reconnect_ms")] = double(clock.elapsed());
    out[QStringLiteral("written_mb")] = f.oversizedWritten / MiB;
    return true;
}

// 20,000 notices of both lists in 2.5 s, while each list reply takes 100 ms (a busy service):
// at most one load of a list runs at a time, and one more follows the notices it missed.
bool flood(HostileWorkspace &w, QMap<QString, double> &out) {
    constexpr int replyDelayMs = 100;
    auto &f = w.service.figures();
    w.service.setRoute(
        "/friends", {Body::Json, HostileWorkspace::friendsOf({"veli"}), 200, false, replyDelayMs});
    w.service.setRoute("/servers", {Body::Json, HostileWorkspace::serversNamed("Tavri"), 200, false,
                                    replyDelayMs});
    const int before = f.friendsRequests + f.serversRequests;
    QElapsedTimer clock;
    clock.start();
    w.service.flood({QStringLiteral("friend_list_updated"), QStringLiteral("server_list_updated")},
                    20000, 80);
    if (!QTest::qWaitFor([&] { return f.floodSent == 20000; }, 30000) || !w.realtimeBarrier())
        return false;
    const double floodMs = double(clock.elapsed());
    // The loads the last notices asked for come to their end.
    QTest::qWait(4 * replyDelayMs);
    out[QStringLiteral("flood_s")] = floodMs / 1000.0;
    out[QStringLiteral("requests")] = f.friendsRequests + f.serversRequests - before;
    out[QStringLiteral("requests_goal")] = 2 * (floodMs / replyDelayMs + 2);
    return true;
}
} // namespace

QStringList modes() {
    return {QStringLiteral("servers"), QStringLiteral("history"),
            QStringLiteral("version"), QStringLiteral("version-trickle"),
            QStringLiteral("frame"),   QStringLiteral("fragments"),
            QStringLiteral("flood")};
}

QMap<QString, double> runMode(const QString &mode) {
    HostileWorkspace w({pingIntervalMs, pingTimeoutMs});
    if (!w.boot())
        return {};
    auto &f = w.service.figures();
    w.service.resetPongFigures();
    StallMeter meter;
    // A few pings of the quiet workspace first.
    QTest::qWait(3 * pingIntervalMs);

    QMap<QString, double> out;
    bool done = false;
    if (mode == u"frame" || mode == u"fragments")
        done = oversized(w, mode == u"fragments", out);
    else if (mode == u"flood")
        done = flood(w, out);
    else
        done = endlessReply(w, mode, out);
    if (!done)
        return {};
    // What follows the misbehaviour is measured too.
    QTest::qWait(3 * pingIntervalMs);

    out[QStringLiteral("stall_ms")] = meter.worstMs();
    out[QStringLiteral("peak_mb")] = peakMb();
    out[QStringLiteral("pong_ms")] = double(f.slowestPongMs);
    out[QStringLiteral("pongs")] = f.pongs;
    out[QStringLiteral("unanswered")] = f.pingsUnanswered;
    return out;
}

} // namespace hostile
