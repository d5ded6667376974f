/*
 * Translates between wire text and packet structs in two layers: the outer Engine.IO digit is
 * handled first, and the text after it is then read as a handshake or a Socket.IO packet. Decoders
 * check syntax, number sizes and payload shape before returning a value, and give nullopt
 * otherwise. The event and session helpers work on packets already decoded, while the frame
 * builders at the end run the path backwards, wrapping a Socket.IO packet in an Engine.IO message.
 * No state is kept between calls.
 */
#include "session/realtime/socket_io_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace realtime {
namespace {

// Limits that keep hostile numbers out of timers and integer arithmetic.
constexpr int maxAckIdDigits = 15;
// Six digits give at most 999999, so the later toInt() cannot overflow.
constexpr int maxAttachmentDigits = 6;
// Two values at the limit add up to 2,000,000,000, below the int maximum of 2,147,483,647.
constexpr double maxHeartbeatMs = 1e9; // interval + timeout still fits a QTimer

// ASCII digits only; QChar::isDigit() would also accept digits of other scripts.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Parses one complete JSON value of any kind (QJsonDocument alone takes only objects and
// arrays). Trailing text other than whitespace is refused.
std::optional<QJsonValue> parseJsonValue(QStringView text) {
    QByteArray utf8 = text.toUtf8();
    qsizetype first = 0;
    // Leading whitespace is skipped only to find the byte that decides between the two parsing
    // routes below.
    while (first < utf8.size() && isJsonSpace(utf8.at(first)))
        ++first;
    if (first == utf8.size())
        return std::nullopt;
    QJsonParseError error;
    const char lead = utf8.at(first);
    if (lead == '{' || lead == '[') {
        const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // A scalar: parse it as the only element of an array. Text such as `1,2` or `1],[2`
    // either yields more than one element or fails to parse, so nothing slips through.
    utf8.prepend('[');
    utf8.append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// A scalar is serialized inside a one-element array and the brackets are cut off: the text hi
// becomes ["hi"] and then "hi", quotes and escapes included.
QString toJsonText(const QJsonValue &value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool isReservedEventName(const QString &name) {
    return name == u"connect" || name == u"connect_error" || name == u"disconnect" ||
           name == u"disconnecting" || name == u"newListener" || name == u"removeListener";
}

// A numeric name passes here, so such a packet decodes, but eventOf() later gives nothing for it
// because it needs a text name.
bool isEventArray(const QJsonValue &data) {
    if (!data.isArray())
        return false;
    const QJsonArray args = data.toArray();
    if (args.isEmpty())
        return false;
    const QJsonValue name = args.at(0);
    return name.isDouble() || (name.isString() && !isReservedEventName(name.toString()));
}

bool payloadFits(SocketPacketType type, const QJsonValue &data) {
    switch (type) {
    case SocketPacketType::Connect:
        return data.isUndefined() || data.isObject();
    case SocketPacketType::Disconnect:
        return data.isUndefined();
    case SocketPacketType::ConnectError:
        return data.isObject() || data.isString();
    case SocketPacketType::Event:
    case SocketPacketType::BinaryEvent:
        return isEventArray(data);
    case SocketPacketType::Ack:
    case SocketPacketType::BinaryAck:
        return data.isArray();
    }
    // Reached only by a value outside the enumerators, since every listed type returns above.
    return false;
}

// A positive whole number of milliseconds within the heartbeat limit.
std::optional<int> heartbeatMs(const QJsonValue &value) {
    if (!value.isDouble())
        return std::nullopt;
    const double ms = value.toDouble();
    // Written as a negated range so that NaN, which fails every comparison, is refused too. 25000
    // passes; 0 and 1.5 do not.
    if (!(ms >= 1 && ms <= maxHeartbeatMs) || std::floor(ms) != ms)
        return std::nullopt;
    return static_cast<int>(ms);
}

} // namespace

std::optional<EnginePacket> decodeEnginePacket(QStringView frame) {
    if (frame.isEmpty())
        return std::nullopt;
    const QChar lead = frame.front();
    if (lead < u'0' || lead > u'6')
        return std::nullopt;
    // The cast relies on the enumerators running from 0 to 6 in wire order: "4abc" becomes Message
    // with data "abc".
    return EnginePacket{static_cast<EnginePacketType>(lead.unicode() - u'0'),
                        frame.mid(1).toString()};
}

QString encodeEnginePacket(EnginePacketType type, QStringView data) {
    QString frame;
    frame.reserve(1 + data.size());
    frame += QChar(u'0' + static_cast<int>(type));
    frame += data;
    return frame;
}

std::optional<EngineHandshake> decodeHandshake(QStringView data) {
    const std::optional<QJsonValue> json = parseJsonValue(data);
    if (!json || !json->isObject())
        return std::nullopt;
    const QJsonObject open = json->toObject();
    const QJsonValue sid = open.value(u"sid");
    const std::optional<int> interval = heartbeatMs(open.value(u"pingInterval"));
    const std::optional<int> timeout = heartbeatMs(open.value(u"pingTimeout"));
    if (!sid.isString() || sid.toString().isEmpty() || !interval || !timeout)
        return std::nullopt;
    EngineHandshake handshake{sid.toString(), *interval, *timeout, 0};
    const QJsonValue maxPayload = open.value(u"maxPayload");
    // An absent maxPayload leaves the 0 that stands for no limit, but a present one must be valid:
    // a JSON null or a text refuses the whole handshake.
    if (!maxPayload.isUndefined()) {
        const double bytes = maxPayload.toDouble(-1);
        // Up to 9e15, just under 2^53, a double holds every whole number exactly, so the cast to
        // qint64 loses nothing.
        if (!maxPayload.isDouble() || bytes < 0 || bytes > 9e15 || std::floor(bytes) != bytes)
            return std::nullopt;
        handshake.maxPayload = static_cast<qint64>(bytes);
    }
    return handshake;
}

// Reads the fields in their fixed wire order, with i as the cursor: type, attachment count,
// namespace, id, payload. For 51-/admin,12["x"] that gives BinaryEvent, 1 attachment, "/admin", id
// 12 and the array ["x"]. Reordering the steps would break this, as the count and the id are both
// bare digits.
std::optional<SocketPacket> decodeSocketPacket(QStringView text) {
    if (text.isEmpty() || text.front() < u'0' || text.front() > u'6')
        return std::nullopt;
    SocketPacket packet;
    packet.type = static_cast<SocketPacketType>(text.front().unicode() - u'0');
    qsizetype i = 1;
    const qsizetype n = text.size();

    if (packet.type == SocketPacketType::BinaryEvent ||
        packet.type == SocketPacketType::BinaryAck) {
        const qsizetype start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        // The i == n test must come before text[i], which would otherwise read past the end.
        if (i == start || i - start > maxAttachmentDigits || i == n || text[i] != u'-')
            return std::nullopt;
        packet.attachments = text.mid(start, i - start).toInt();
        ++i;
    }

    if (i < n && text[i] == u'/') {
        const qsizetype comma = text.indexOf(u',', i);
        // Without a comma the namespace runs to the end of the text, as in "0/admin", leaving no
        // id or payload.
        const qsizetype end = comma < 0 ? n : comma;
        packet.nsp = text.mid(i, end - i).toString();
        i = comma < 0 ? n : comma + 1;
    }

    const qsizetype idStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    if (i > idStart) {
        // Fifteen digits fit a qint64 with room to spare. With no digits at all, id keeps its
        // default of -1.
        if (i - idStart > maxAckIdDigits)
            return std::nullopt;
        packet.id = text.mid(idStart, i - idStart).toLongLong();
    }

    if (i < n) {
        std::optional<QJsonValue> data = parseJsonValue(text.mid(i));
        if (!data)
            return std::nullopt;
        packet.data = std::move(*data);
    }
    // A missing payload is still Undefined here, which is how a bare "2" is refused as an event
    // while a bare "1" passes as a disconnect.
    if (!payloadFits(packet.type, packet.data))
        return std::nullopt;
    return packet;
}

// Writes the fields in the order decodeSocketPacket() reads them, without checking that the
// payload suits the type. The default namespace is left out because the decoder assumes it.
QString encodeSocketPacket(const SocketPacket &packet) {
    QString text = QString::number(static_cast<int>(packet.type));
    if (packet.type == SocketPacketType::BinaryEvent || packet.type == SocketPacketType::BinaryAck)
        text += QString::number(packet.attachments) + u'-';
    if (!packet.nsp.isEmpty() && packet.nsp != u"/")
        text += packet.nsp + u',';
    // Zero is a valid id; only negative values mean none.
    if (packet.id >= 0)
        text += QString::number(packet.id);
    if (!packet.data.isUndefined())
        text += toJsonText(packet.data);
    return text;
}

std::optional<SocketEvent> eventOf(const SocketPacket &packet) {
    if (packet.type != SocketPacketType::Event || packet.nsp != u"/" || !packet.data.isArray())
        return std::nullopt;
    const QJsonArray args = packet.data.toArray();
    if (args.isEmpty() || !args.at(0).isString())
        return std::nullopt;
    return SocketEvent{args.at(0).toString(),
                       args.size() > 1 ? args.at(1) : QJsonValue(QJsonValue::Undefined)};
}

std::optional<RecoveredEvent> eventWithOffset(const SocketPacket &packet) {
    std::optional<SocketEvent> event = eventOf(packet);
    if (!event)
        return std::nullopt;
    const QJsonArray args = packet.data.toArray();
    // The size check keeps the name of an event without arguments from being taken as its offset.
    // ["msg","a1"] gives offset "a1" and an undefined argument, whereas ["msg","hi","a1"] keeps
    // "hi" as the argument.
    if (args.size() < 2 || !args.last().isString())
        return RecoveredEvent{std::move(*event), QString()};
    // The offset is the last argument: what comes before it is the payload.
    event->arg = args.size() > 2 ? args.at(1) : QJsonValue(QJsonValue::Undefined);
    return RecoveredEvent{std::move(*event), args.last().toString()};
}

QString connectSessionId(const SocketPacket &packet) {
    if (packet.type != SocketPacketType::Connect || !packet.data.isObject())
        return {};
    const QJsonValue pid = packet.data.toObject().value(QLatin1String("pid"));
    return pid.isString() && !pid.toString().isEmpty() ? pid.toString() : QString();
}

QJsonObject recoveryAuth(const QJsonObject &auth, const QString &pid, const QString &offset) {
    if (pid.isEmpty())
        return auth;
    // As the standard client: the session's fields first, the auth payload's own on top.
    QJsonObject merged{{QLatin1String("pid"), pid}};
    // Tests for null rather than empty, so an offset that is an empty text is still sent.
    if (!offset.isNull())
        merged.insert(QLatin1String("offset"), offset);
    // insert() replaces an existing key, so a "pid" or "offset" in auth wins over the recovered
    // one.
    for (auto it = auth.begin(); it != auth.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

// An empty auth object is still written, giving 40{}: 4 for the message, 0 for CONNECT.
QString connectFrame(const QJsonObject &auth) {
    SocketPacket packet;
    packet.type = SocketPacketType::Connect;
    packet.data = auth;
    return encodeEnginePacket(EnginePacketType::Message, encodeSocketPacket(packet));
}

// Produces frames such as 42["msg",5], with the payload always the second element. The name is not
// checked against the reserved ones here.
QString eventFrame(const QString &event, const QJsonValue &payload) {
    SocketPacket packet;
    packet.type = SocketPacketType::Event;
    packet.data = QJsonArray{event, payload};
    return encodeEnginePacket(EnginePacketType::Message, encodeSocketPacket(packet));
}

// The payload stays Undefined, so the whole frame is "41".
QString disconnectFrame() {
    SocketPacket packet;
    packet.type = SocketPacketType::Disconnect;
    return encodeEnginePacket(EnginePacketType::Message, encodeSocketPacket(packet));
}

} // namespace realtime
