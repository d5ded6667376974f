#pragma once

// Text packets of Engine.IO 4 and Socket.IO 5 as they travel over the WebSocket transport
// (one Engine.IO packet per text frame). Pure functions: no sockets, no state. Every decoder
// returns nothing for input it does not accept, so callers drop such frames unseen.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

namespace realtime {

enum class EnginePacketType { Open = 0, Close, Ping, Pong, Message, Upgrade, Noop };

struct EnginePacket {
    EnginePacketType type = EnginePacketType::Noop;
    QString data;
    friend bool operator==(const EnginePacket &, const EnginePacket &) = default;
};

std::optional<EnginePacket> decodeEnginePacket(QStringView frame);
QString encodeEnginePacket(EnginePacketType type, QStringView data = {});

// The body of the Engine.IO open packet.
struct EngineHandshake {
    QString sid;
    int pingIntervalMs = 0;
    int pingTimeoutMs = 0;
    qint64 maxPayload = 0; // 0 when the server names no limit
    friend bool operator==(const EngineHandshake &, const EngineHandshake &) = default;
};

std::optional<EngineHandshake> decodeHandshake(QStringView data);

enum class SocketPacketType {
    Connect = 0,
    Disconnect,
    Event,
    Ack,
    ConnectError,
    BinaryEvent,
    BinaryAck
};

struct SocketPacket {
    SocketPacketType type = SocketPacketType::Event;
    QString nsp = QStringLiteral("/");
    qint64 id = -1;      // acknowledgement id; -1 when none is asked for
    int attachments = 0; // binary packets only
    QJsonValue data = QJsonValue::Undefined;
    friend bool operator==(const SocketPacket &, const SocketPacket &) = default;
};

// Decodes the Socket.IO packet carried by an Engine.IO message packet. Payloads must have the
// shape their type allows: CONNECT an object (or none), DISCONNECT none, CONNECT_ERROR an
// object or a string, EVENT an array that starts with a non-reserved event name, ACK an array.
std::optional<SocketPacket> decodeSocketPacket(QStringView text);
QString encodeSocketPacket(const SocketPacket &packet);

// An EVENT packet for the default namespace, seen as the handler sees it: the name and the
// first argument (undefined when the event carries none).
struct SocketEvent {
    QString name;
    QJsonValue arg;
};

std::optional<SocketEvent> eventOf(const SocketPacket &packet);

// Connection-state recovery: a server that keeps sessions names the session ("pid") in its
// CONNECT reply and adds its offset as the last argument of every event it sends, so that
// a client coming back with {pid, offset} in its CONNECT gets what it missed.
struct RecoveredEvent {
    SocketEvent event;
    QString offset; // null when the event carries none
};
// The event as eventOf gives it, with its offset taken off when the last argument is a text
// that follows the name (the server adds one to every event while it keeps sessions).
std::optional<RecoveredEvent> eventWithOffset(const SocketPacket &packet);
// The session named by a CONNECT reply; null when it names none.
QString connectSessionId(const SocketPacket &packet);
// `auth` with the session and offset to recover, as the standard client sends them; `auth`
// alone when there is no session.
QJsonObject recoveryAuth(const QJsonObject &auth, const QString &pid, const QString &offset);

// Whole WebSocket frames sent by the client on the default namespace.
QString connectFrame(const QJsonObject &auth);
QString eventFrame(const QString &event, const QJsonValue &payload);
QString disconnectFrame();

} // namespace realtime
