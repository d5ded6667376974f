#pragma once

#include "session/realtime/socket_io_codec.h"
#include "session/realtime/socket_io_options.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace realtime {
class WebSocketConnection;
}

// Socket.IO 5 client on Engine.IO 4 over a WebSocket (no long-polling), default namespace,
// behaving like the standard client: connects on creation, answers the server's pings and
// gives up on a silent server after pingInterval + pingTimeout, reconnects without limit with
// exponential back-off, queues emitted events while not connected and sends them in order
// once connected. Where the server keeps sessions (connection-state recovery), it comes back
// with the session and the offset of the last event it got, so that the server replays what
// it missed. A refused CONNECT or a server-side DISCONNECT halts it, its queue kept, until
// reconnect() is called. Frames it cannot decode are dropped. All work happens on the owning
// thread's event loop.
class SocketIoClient : public QObject {
    Q_OBJECT
public:
    // Connects at once to baseUrl (http://host:port) at path /socket.io/?EIO=4&transport=websocket,
    // default namespace, sending `auth` in the Socket.IO CONNECT packet. No query, no extra
    // headers.
    SocketIoClient(QUrl baseUrl, QJsonObject auth, QObject *parent = nullptr);
    SocketIoClient(QUrl baseUrl, QJsonObject auth, realtime::SocketIoOptions options,
                   QObject *parent = nullptr);
    ~SocketIoClient() override;

    // One handler per event name; registering again replaces the handler. The handler gets the
    // event's first payload argument (undefined when the event has none).
    void on(const QString &event, std::function<void(const QJsonValue &)> handler);
    // Emits one event with one JSON payload, no acknowledgement; queued in order while not
    // connected and flushed in order on (re)connect. Dropped once the client has stopped.
    void emitEvent(const QString &event, const QJsonValue &payload);
    // Closes the connection, drops every handler and the queue, stops reconnecting for good.
    // Idempotent.
    void disconnect();
    // After a halt (see halted()): tries again, after the back-off delay of the next attempt.
    // Does nothing otherwise.
    void reconnect();
    bool isConnected() const;
    // The service refused the connection or ended it, and the client waits for reconnect().
    bool isHalted() const { return _state == State::Halted; }
    // True when the last connection resumed the session of the one before: the events sent
    // meanwhile were replayed, before connected() was emitted.
    bool isRecovered() const { return _recovered; }

    // The WebSocket address for a service base URL.
    static QUrl socketUrl(const QUrl &baseUrl);

signals:
    // The connection came up or went down; the workspace shows whether it is connected by
    // them. The two below serve tests and diagnostics.
    void connected();
    void disconnected();
    void connectError(const QJsonValue &data);
    // A reconnection attempt (counting from 1 since the last successful connection) starts.
    void reconnecting(int attempt);
    // The service refused the CONNECT (after connectError) or sent a DISCONNECT (after
    // disconnected, when it was connected): no attempt is made until reconnect().
    void halted();

private:
    enum class State { Connecting, Connected, Waiting, Halted, Stopped };

    void startAttempt();
    void scheduleReconnect();
    void transportLost();
    void stop();
    void halt();
    void connectedNamespace(const realtime::SocketPacket &packet);
    void onEvent(const realtime::SocketPacket &packet);
    void releaseSocket();
    void send(const QString &frame);
    void onFrame(const QString &frame);
    void onMessage(QStringView text);
    void dispatch(const QString &event, const QJsonValue &arg);

    QUrl _url;
    QJsonObject _auth;
    realtime::SocketIoOptions _options;
    State _state = State::Connecting;
    realtime::WebSocketConnection *_socket = nullptr;
    quint64 _generation = 0; // tells frames of the current socket from those of dropped ones
    bool _engineOpen = false;
    int _attempts = 0; // reconnection attempts since the last successful connection
    QTimer _connectTimer;
    QTimer _pingTimer;
    QTimer _reconnectTimer;
    QHash<QString, std::function<void(const QJsonValue &)>> _handlers;
    QStringList _queue; // encoded frames waiting for a connection
    // Events that came before the CONNECT reply (a recovered session's missed events do);
    // handled once it comes.
    QList<realtime::SocketPacket> _early;
    // The session to recover and the offset of the last event received in it.
    QString _pid;
    QString _offset;
    bool _recovered = false;
};
