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

// Whole WebSocket frames sent by the client on the default namespace.
QString connectFrame(const QJsonObject &auth);
QString eventFrame(const QString &event, const QJsonValue &payload);
QString disconnectFrame();

} // namespace realtime
