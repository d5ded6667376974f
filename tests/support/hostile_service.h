#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <memory>

class QThread;
class HostileWorker;

// A chat service that misbehaves on purpose, on loopback and on a thread of its own, so that
// none of its work falls on the client's interface thread.
//
// REST: each path answers as its route says: a JSON body, a body that never ends, a body that
// trickles in a byte at a time, or a declared length far past anything real; a JSON reply can
// be held back until released. Realtime: Engine.IO 4 over a WebSocket of its own. It opens
// the session, accepts every Socket.IO CONNECT, pings on its own clock and times every pong
// (a ping left unanswered past the timeout closes the connection, as the real server does),
// and on request sends events, floods of events, and a frame or a fragmented message far past
// any legitimate size.
//
// Set routes and options before the client asks; the figures may be read at any time.
class HostileService {
public:
    enum class Body {
        Json,     // the route's status and body
        Endless,  // status 200, chunked, a JSON array that never closes
        Trickle,  // status 200, a declared length, then one byte every 100 ms
        Declared, // status 200, a declared length of a terabyte, then nothing
    };
    struct Route {
        Body body = Body::Json;
        QByteArray json = "{}";
        int status = 200;
        bool held = false; // a Json reply waits for releaseHeld()
        int delayMs = 0;   // a Json reply is sent this long after its request
    };
    struct Options {
        int pingIntervalMs = 25000;
        int pingTimeoutMs = 20000;
    };

    explicit HostileService(Options options);
    HostileService() : HostileService(Options{}) {}
    ~HostileService();
    HostileService(const HostileService &) = delete;
    HostileService &operator=(const HostileService &) = delete;

    QUrl url() const { return _url; }
    // The route of a path (the part before any query); a path without one answers 404.
    void setRoute(const QByteArray &path, Route route);
    // Sends the held replies.
    void releaseHeld();

    // Sends on the realtime session that is up (nothing when none is).
    void sendEvent(const QString &event, const QJsonValue &payload);
    // `count` events without payload, named in turn from `events`, `perBatch` written at once
    // every 10 ms (all at once when perBatch is count or more).
    void flood(const QStringList &events, int count, int perBatch);
    // A text frame declaring `declaredBytes`, its payload streamed as fast as the client takes
    // it; with `fragmented`, a message of 1 MiB fragments until that total.
    void sendOversized(qint64 declaredBytes, bool fragmented);
    // Sends an Engine.IO ping now, outside the regular clock.
    void ping();

    // What happened, counted on the service's thread.
    struct Figures {
        std::atomic<int> requests{0};           // REST requests, all paths
        std::atomic<int> friendsRequests{0};    // of them, GET /friends
        std::atomic<int> serversRequests{0};    // GET /servers
        std::atomic<int> repliesCutByClient{0}; // the client closed while a reply was sent
        std::atomic<qint64> bytesBeforeCut{0};  // body bytes written to the last reply cut
        std::atomic<int> sessions{0};           // Socket.IO CONNECTs accepted
        std::atomic<int> sessionsLost{0};       // sessions whose connection ended
        std::atomic<int> floodSent{0};          // events written by flood()
        std::atomic<int> pings{0};
        std::atomic<int> pongs{0};
        std::atomic<int> pingsUnanswered{0}; // left past the ping timeout
        std::atomic<qint64> slowestPongMs{0};
        std::atomic<qint64> oversizedWritten{0}; // payload bytes of the oversized frame sent
        std::atomic<bool> oversizedCut{false};   // the client closed before its end

        bool sessionUp() const { return sessions > sessionsLost; }
    };
    Figures &figures() { return *_figures; }
    // Starts the pong figures afresh (the figures of a mode, not of the start-up).
    void resetPongFigures();

private:
    std::unique_ptr<Figures> _figures;
    std::unique_ptr<QThread> _thread;
    HostileWorker *_worker = nullptr; // lives on _thread
    QUrl _url;
};
