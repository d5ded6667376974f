#include "session/realtime/socket_io_client.h"

#include "session/realtime/socket_io_codec.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QWebSocket>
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
    : QObject(parent), m_url(socketUrl(baseUrl)), m_auth(std::move(auth)), m_options(options) {
    for (QTimer *timer : {&m_connectTimer, &m_pingTimer, &m_reconnectTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    // A silent attempt and a silent server are handled like a lost transport.
    connect(&m_connectTimer, &QTimer::timeout, this, &SocketIoClient::transportLost);
    connect(&m_pingTimer, &QTimer::timeout, this, &SocketIoClient::transportLost);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        m_state = State::Connecting;
        const QPointer<SocketIoClient> self(this);
        emit reconnecting(m_attempts);
        if (self && m_state == State::Connecting) // a slot may have stopped or deleted us
            startAttempt();
    });
    startAttempt();
}

SocketIoClient::~SocketIoClient() {
    if (m_state == State::Connected)
        send(disconnectFrame());
    stop();
}

QUrl SocketIoClient::socketUrl(const QUrl &baseUrl) {
    QUrl url = baseUrl;
    url.setScheme(baseUrl.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = baseUrl.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/socket.io/"));
    url.setQuery(QStringLiteral("EIO=4&transport=websocket"));
    url.setFragment(QString());
    return url;
}

void SocketIoClient::on(const QString &event, std::function<void(const QJsonValue &)> handler) {
    m_handlers.insert(event, std::move(handler));
}

void SocketIoClient::emitEvent(const QString &event, const QJsonValue &payload) {
    if (m_state == State::Stopped)
        return;
    QString frame = eventFrame(event, payload);
    if (m_state == State::Connected)
        send(frame);
    else
        m_queue.append(std::move(frame));
}

void SocketIoClient::disconnect() {
    const bool wasConnected = m_state == State::Connected;
    if (wasConnected)
        send(disconnectFrame());
    stop();
    m_handlers.clear();
    if (wasConnected)
        emit disconnected();
}

bool SocketIoClient::isConnected() const {
    return m_state == State::Connected;
}

void SocketIoClient::startAttempt() {
    m_engineOpen = false;
    const quint64 generation = ++m_generation;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Queued, so that handlers run outside the socket's own call stack (they may delete this
    // client) and every frame of a dropped socket can be recognised by its generation.
    const auto current = [this, generation] { return generation == m_generation; };
    connect(
        m_socket, &QWebSocket::textMessageReceived, this,
        [this, current](const QString &frame) {
            if (current())
                onFrame(frame);
        },
        Qt::QueuedConnection);
    const auto lost = [this, current] {
        if (current())
            transportLost();
    };
    connect(m_socket, &QWebSocket::disconnected, this, lost, Qt::QueuedConnection);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, lost,
            Qt::QueuedConnection);
    // binaryMessageReceived stays unconnected: binary frames carry the attachments of binary
    // packets, which this client does not take.
    m_connectTimer.start(m_options.connectTimeout);
    m_socket->open(m_url);
}

void SocketIoClient::scheduleReconnect() {
    const double jitter = QRandomGenerator::global()->generateDouble() * 2.0 - 1.0;
    const auto delay = reconnectDelay(m_options, m_attempts, jitter);
    ++m_attempts;
    m_state = State::Waiting;
    m_reconnectTimer.start(delay);
}

void SocketIoClient::transportLost() {
    if (m_state == State::Stopped || m_state == State::Waiting)
        return;
    const bool wasConnected = m_state == State::Connected;
    releaseSocket();
    m_connectTimer.stop();
    m_pingTimer.stop();
    scheduleReconnect();
    if (wasConnected)
        emit disconnected();
}

void SocketIoClient::stop() {
    m_state = State::Stopped;
    m_connectTimer.stop();
    m_pingTimer.stop();
    m_reconnectTimer.stop();
    m_queue.clear();
    releaseSocket();
}

void SocketIoClient::releaseSocket() {
    if (!m_socket)
        return;
    ++m_generation;
    m_engineOpen = false;
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    QObject::disconnect(socket, nullptr, this, nullptr);
    // Let the closing handshake finish, but never keep the socket past a short grace period;
    // as our child it also goes when this client does.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closeLingerMs, socket, &QObject::deleteLater);
    socket->flush();
    socket->close();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void SocketIoClient::send(const QString &frame) {
    if (m_socket)
        m_socket->sendTextMessage(frame);
}

void SocketIoClient::onFrame(const QString &frame) {
    const std::optional<EnginePacket> packet = decodeEnginePacket(frame);
    if (!packet)
        return;
    switch (packet->type) {
    case EnginePacketType::Open: {
        if (m_engineOpen)
            return;
        const std::optional<EngineHandshake> handshake = decodeHandshake(packet->data);
        if (!handshake)
            return;
        m_engineOpen = true;
        m_pingTimer.setInterval(handshake->pingIntervalMs + handshake->pingTimeoutMs);
        m_pingTimer.start();
        send(connectFrame(m_auth));
        return;
    }
    case EnginePacketType::Ping:
        if (!m_engineOpen)
            return;
        m_pingTimer.start();
        send(encodeEnginePacket(EnginePacketType::Pong, packet->data));
        return;
    case EnginePacketType::Close:
        transportLost();
        return;
    case EnginePacketType::Message:
        if (m_engineOpen)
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
    if (!packet || packet->nsp != u"/")
        return;
    switch (packet->type) {
    case SocketPacketType::Connect:
        if (m_state != State::Connecting)
            return;
        m_connectTimer.stop();
        m_state = State::Connected;
        m_attempts = 0;
        for (const QString &frame : std::exchange(m_queue, {}))
            send(frame);
        emit connected();
        return;
    case SocketPacketType::Disconnect: {
        const bool wasConnected = m_state == State::Connected;
        stop();
        if (wasConnected)
            emit disconnected();
        return;
    }
    case SocketPacketType::ConnectError:
        if (m_state != State::Connecting)
            return;
        stop();
        emit connectError(packet->data);
        return;
    case SocketPacketType::Event:
        if (m_state != State::Connected)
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
    const auto it = m_handlers.constFind(event);
    if (it == m_handlers.cend() || !it.value())
        return;
    // A copy: the handler may replace or drop itself, or delete this client.
    const auto handler = it.value();
    handler(arg);
}
