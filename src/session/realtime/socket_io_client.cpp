/*
 * Keeps a Socket.IO session going over a WebSocket and opens a new socket after a loss. Frames
 * pass from onFrame(), the engine layer, to onMessage(), the socket layer, and events go on to
 * dispatch(), which calls the registered handler. The state decides what is accepted: the server's
 * Connect packet turns Connecting into Connected, transportLost() leads to Waiting until the
 * reconnect timer fires, and Stopped is final. Signals and handlers may delete this client, so
 * they come last on their path or are followed by a guard.
 */
#include "session/realtime/socket_io_client.h"

#include "session/realtime/socket_io_codec.h"
#include "session/realtime/web_socket.h"

#include <QPointer>
#include <QRandomGenerator>
#include <utility>

using namespace realtime;

namespace {
// How long a closed socket may linger to finish its closing handshake before it is deleted.
constexpr int closeLingerMs = 2000;
} // namespace

SocketIoClient::SocketIoClient(QUrl baseUrl, QJsonObject auth, QObject *parent)
    : SocketIoClient(std::move(baseUrl), std::move(auth), SocketIoOptions{}, parent) {
}

SocketIoClient::SocketIoClient(QUrl baseUrl, QJsonObject auth, SocketIoOptions options,
                               QObject *parent)
    : QObject(parent), _url(socketUrl(baseUrl)), _auth(std::move(auth)), _options(options) {
    for (QTimer *timer : {&_connectTimer, &_pingTimer, &_reconnectTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    // A silent attempt and a silent server are handled like a lost transport.
    connect(&_connectTimer, &QTimer::timeout, this, &SocketIoClient::transportLost);
    connect(&_pingTimer, &QTimer::timeout, this, &SocketIoClient::transportLost);
    connect(&_reconnectTimer, &QTimer::timeout, this, [this] {
        _state = State::Connecting;
        const QPointer<SocketIoClient> self(this);
        emit reconnecting(_attempts);
        if (self && _state == State::Connecting) // a slot may have stopped or deleted us
            startAttempt();
    });
    startAttempt();
}

SocketIoClient::~SocketIoClient() {
    // The farewell has to go out before stop() lets go of the socket.
    if (_state == State::Connected)
        send(disconnectFrame());
    stop();
}

QUrl SocketIoClient::socketUrl(const QUrl &baseUrl) {
    QUrl url = baseUrl;
    url.setScheme(baseUrl.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = baseUrl.path();
    // A base path of /api/ gives /api/socket.io/ and an empty one gives /socket.io/; trailing
    // slashes are removed so that none is doubled.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/socket.io/"));
    url.setQuery(QStringLiteral("EIO=4&transport=websocket"));
    url.setFragment(QString());
    return url;
}

void SocketIoClient::on(const QString &event, std::function<void(const QJsonValue &)> handler) {
    _handlers.insert(event, std::move(handler));
}

void SocketIoClient::emitEvent(const QString &event, const QJsonValue &payload) {
    if (_state == State::Stopped)
        return;
    QString frame = eventFrame(event, payload);
    // Events raised before the connection stands are kept in order and flushed when the server's
    // Connect packet arrives.
    if (_state == State::Connected)
        send(frame);
    else
        _queue.append(std::move(frame));
}

void SocketIoClient::disconnect() {
    // Read before stop() overwrites the state: disconnected() is emitted only for a connection
    // that had been established.
    const bool wasConnected = _state == State::Connected;
    if (wasConnected)
        send(disconnectFrame());
    stop();
    _handlers.clear();
    if (wasConnected)
        emit disconnected();
}

bool SocketIoClient::isConnected() const {
    return _state == State::Connected;
}

void SocketIoClient::startAttempt() {
    _engineOpen = false;
    const quint64 generation = ++_generation;
    _socket = new WebSocketConnection(this);
    // Queued, so that handlers run outside the socket's own call stack (they may delete this
    // client) and every frame of a dropped socket can be recognised by its generation.
    const auto current = [this, generation] { return generation == _generation; };
    connect(
        _socket, &WebSocketConnection::textMessageReceived, this,
        [this, current](const QString &frame) {
            if (current())
                onFrame(frame);
        },
        Qt::QueuedConnection);
    const auto lost = [this, current] {
        if (current())
            transportLost();
    };
    // A failed attempt ends the same way as a dropped connection. Binary frames, which carry
    // the attachments of binary packets this client does not take, are dropped by the socket.
    connect(_socket, &WebSocketConnection::disconnected, this, lost, Qt::QueuedConnection);
    // Stopped by the server's Connect packet, not by the socket opening, so the limit covers the
    // whole way to a usable session.
    _connectTimer.start(_options.connectTimeout);
    _socket->open(_url);
}

void SocketIoClient::scheduleReconnect() {
    // Maps a random number from [0, 1) to [-1, 1), so 0.25 becomes -0.5. The delay is computed
    // before the count is raised: the first retry after an established connection uses 0 and is
    // announced by reconnecting(1).
    const double jitter = QRandomGenerator::global()->generateDouble() * 2.0 - 1.0;
    const auto delay = reconnectDelay(_options, _attempts, jitter);
    ++_attempts;
    _state = State::Waiting;
    _reconnectTimer.start(delay);
}

void SocketIoClient::transportLost() {
    // In Waiting the loss has already been handled; going on would raise the attempt count twice
    // for a single loss.
    if (_state == State::Stopped || _state == State::Waiting)
        return;
    const bool wasConnected = _state == State::Connected;
    releaseSocket();
    _connectTimer.stop();
    _pingTimer.stop();
    // Scheduled before the signal, so a slot that calls disconnect() can still cancel the retry.
    scheduleReconnect();
    if (wasConnected)
        emit disconnected();
}

void SocketIoClient::stop() {
    _state = State::Stopped;
    _connectTimer.stop();
    _pingTimer.stop();
    _reconnectTimer.stop();
    _queue.clear();
    releaseSocket();
}

void SocketIoClient::releaseSocket() {
    if (!_socket)
        return;
    // Disconnecting does not recall queued calls that are already posted. Raising the number makes
    // them stale: a socket opened as generation 4 no longer matches 5.
    ++_generation;
    _engineOpen = false;
    WebSocketConnection *socket = std::exchange(_socket, nullptr);
    QObject::disconnect(socket, nullptr, this, nullptr);
    // Let the closing handshake finish, but never keep the socket past a short grace period;
    // as our child it also goes when this client does.
    connect(socket, &WebSocketConnection::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closeLingerMs, socket, &QObject::deleteLater);
    socket->close();
    // A socket that is already closed need not wait for the signal or the timer; deleteLater() may
    // be requested more than once.
    if (socket->isClosed())
        socket->deleteLater();
}

void SocketIoClient::send(const QString &frame) {
    if (_socket)
        _socket->sendTextMessage(frame);
}

void SocketIoClient::onFrame(const QString &frame) {
    const std::optional<EnginePacket> packet = decodeEnginePacket(frame);
    if (!packet)
        return;
    switch (packet->type) {
    case EnginePacketType::Open: {
        // A second Open would send another Connect frame, so only the first on each socket counts.
        if (_engineOpen)
            return;
        const std::optional<EngineHandshake> handshake = decodeHandshake(packet->data);
        if (!handshake)
            return;
        _engineOpen = true;
        // The server pings once per interval and is allowed the timeout on top: with 25000 and
        // 20000 ms, 45 seconds without a ping count as a loss. Only a Ping restarts the timer;
        // other frames do not.
        _pingTimer.setInterval(handshake->pingIntervalMs + handshake->pingTimeoutMs);
        _pingTimer.start();
        send(connectFrame(_auth));
        return;
    }
    case EnginePacketType::Ping:
        if (!_engineOpen)
            return;
        _pingTimer.start();
        send(encodeEnginePacket(EnginePacketType::Pong, packet->data));
        return;
    case EnginePacketType::Close:
        transportLost();
        return;
    case EnginePacketType::Message:
        if (_engineOpen)
            onMessage(packet->data);
        return;
    case EnginePacketType::Pong:
    case EnginePacketType::Upgrade:
    case EnginePacketType::Noop:
        return;
    }
}

void SocketIoClient::onMessage(QStringView text) {
    const std::optional<SocketPacket> packet = decodeSocketPacket(text);
    // Only the default namespace is handled; packets for others are dropped.
    if (!packet || packet->nsp != u"/")
        return;
    switch (packet->type) {
    case SocketPacketType::Connect:
        if (_state != State::Connecting)
            return;
        _connectTimer.stop();
        // Set before the flush and the signal, so events raised by a slot of connected() are sent
        // directly, behind the queued ones. The exchange leaves the queue empty, so a later
        // reconnect does not send them again.
        _state = State::Connected;
        _attempts = 0;
        for (const QString &frame : std::exchange(_queue, {}))
            send(frame);
        emit connected();
        return;
    case SocketPacketType::Disconnect: {
        const bool wasConnected = _state == State::Connected;
        // A Disconnect packet ends the client for good, unlike an engine Close, which leads to a
        // new attempt.
        stop();
        if (wasConnected)
            emit disconnected();
        return;
    }
    case SocketPacketType::ConnectError:
        if (_state != State::Connecting)
            return;
        // A refusal is not retried, as each attempt would present the same _auth.
        stop();
        emit connectError(packet->data);
        return;
    case SocketPacketType::Event:
        if (_state != State::Connected)
            return;
        if (const std::optional<SocketEvent> event = eventOf(*packet))
            dispatch(event->name, event->arg);
        return;
    case SocketPacketType::Ack:
    case SocketPacketType::BinaryEvent:
    case SocketPacketType::BinaryAck:
        return;
    }
}

void SocketIoClient::dispatch(const QString &event, const QJsonValue &arg) {
    const auto it = _handlers.constFind(event);
    // An empty std::function is treated like a missing handler, since calling it would throw.
    if (it == _handlers.cend() || !it.value())
        return;
    // A copy: the handler may replace or drop itself, or delete this client.
    const auto handler = it.value();
    handler(arg);
}
