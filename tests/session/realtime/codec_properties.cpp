/*
 * Checks rules that the Engine.IO and Socket.IO decoders must keep for whatever text they are
 * given. A frame goes through the decoders raw, then an engine message's payload goes through the
 * socket packet checks again. The result is empty when all rules hold, otherwise it names the
 * first one broken; refusing a frame is a valid outcome.
 */
#include "codec_properties.h"

#include "session/realtime/socket_io_codec.h"

#include <QJsonArray>

using namespace realtime;

namespace {

// Says which JSON payload each packet type may carry; a type outside the listed ones does not fit.
bool shapeFits(const SocketPacket &p) {
    switch (p.type) {
    case SocketPacketType::Connect:
        return p.data.isUndefined() || p.data.isObject();
    case SocketPacketType::Disconnect:
        return p.data.isUndefined();
    case SocketPacketType::ConnectError:
        return p.data.isObject() || p.data.isString();
    case SocketPacketType::Event:
    case SocketPacketType::BinaryEvent: {
        // toArray() gives an empty array for other values, and the first element is read only
        // after the size test below.
        const QJsonArray args = p.data.toArray();
        return p.data.isArray() && !args.isEmpty() &&
               (args.at(0).isString() || args.at(0).isDouble());
    }
    case SocketPacketType::Ack:
    case SocketPacketType::BinaryAck:
        return p.data.isArray();
    }
    return false;
}

QString checkSocketPacket(QStringView text) {
    const std::optional<SocketPacket> packet = decodeSocketPacket(text);
    if (!packet)
        return {};
    if (!shapeFits(*packet))
        return QStringLiteral("accepted a payload of the wrong shape");
    if (!packet->nsp.startsWith(u'/'))
        return QStringLiteral("namespace without leading slash");
    // An id of -1 is the lowest allowed, and the only negative one.
    if (packet->id < -1 || packet->attachments < 0)
        return QStringLiteral("negative id or attachment count");
    // The packets are compared, not the texts, so the encoder may write the same packet in another
    // form.
    const QString again = encodeSocketPacket(*packet);
    const std::optional<SocketPacket> redecoded = decodeSocketPacket(again);
    if (!redecoded)
        return QStringLiteral("re-encoded packet does not decode: ") + again;
    if (!(*redecoded == *packet))
        return QStringLiteral("re-encoded packet decodes differently: ") + again;
    if (const std::optional<SocketEvent> event = eventOf(*packet)) {
        const QJsonArray args = packet->data.toArray();
        // A numeric first element turns into an empty string here, so an event made from it must
        // have an empty name.
        if (event->name != args.at(0).toString())
            return QStringLiteral("event name is not the first element");
        // An array with only the name, such as ["msg"], must give an undefined argument; ["msg",5]
        // must give a defined one.
        if (event->arg.isUndefined() != (args.size() < 2))
            return QStringLiteral("event argument presence is wrong");
    }
    return {};
}

} // namespace

QString checkCodecProperties(QStringView frame) {
    const std::optional<EnginePacket> packet = decodeEnginePacket(frame);
    // Every decoder sees the raw frame too, as if a layer had been skipped.
    if (QString failure = checkSocketPacket(frame); !failure.isEmpty())
        return failure;
    if (const std::optional<EngineHandshake> h = decodeHandshake(frame))
        if (h->sid.isEmpty() || h->pingIntervalMs <= 0 || h->pingTimeoutMs <= 0)
            return QStringLiteral("accepted a handshake without sid or heartbeat");
    if (!packet)
        return {};
    // Stricter than for socket packets: the engine frame must come back character for character.
    if (encodeEnginePacket(packet->type, packet->data) != frame)
        return QStringLiteral("engine packet does not re-encode to itself");
    if (packet->type == EnginePacketType::Open) {
        if (const std::optional<EngineHandshake> h = decodeHandshake(packet->data)) {
            // The two times are added as 64-bit values, since an interval of 2147483647 plus a
            // timeout of 1 would overflow an int before it could be compared.
            if (h->sid.isEmpty() || h->pingIntervalMs <= 0 || h->pingTimeoutMs <= 0 ||
                qint64(h->pingIntervalMs) + h->pingTimeoutMs > std::numeric_limits<int>::max())
                return QStringLiteral("accepted a handshake without sid or usable heartbeat");
        }
    }
    if (packet->type == EnginePacketType::Message)
        return checkSocketPacket(packet->data);
    return {};
}
