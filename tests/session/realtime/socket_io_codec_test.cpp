// The Engine.IO / Socket.IO text codec, the reconnection delay and the socket address, as tables.

#include "session/realtime/socket_io_client.h"
#include "session/realtime/socket_io_codec.h"

#include "test_skip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace realtime;
using namespace std::chrono_literals;

namespace realtime {
// QCOMPARE finds these overloads through the namespace of their argument and uses them in failure
// messages. The returned text is allocated on the heap and QTest frees it. Namespace, id and
// attachments stand beside the encoded text, so a difference in one of them can be read directly.
char *toString(const SocketPacket &packet) {
    return QTest::toString(QStringLiteral("{%1 nsp=%2 id=%3 att=%4 undefined=%5}")
                               .arg(encodeSocketPacket(packet), packet.nsp)
                               .arg(packet.id)
                               .arg(packet.attachments)
                               .arg(packet.data.isUndefined()));
}
char *toString(const EngineHandshake &h) {
    return QTest::toString(QStringLiteral("{sid=%1 interval=%2 timeout=%3 max=%4}")
                               .arg(h.sid)
                               .arg(h.pingIntervalMs)
                               .arg(h.pingTimeoutMs)
                               .arg(h.maxPayload));
}
} // namespace realtime

namespace {

using OptEngine = std::optional<EnginePacket>;
using OptHandshake = std::optional<EngineHandshake>;
using OptSocket = std::optional<SocketPacket>;

// Parses any JSON value, including a bare number or string, by wrapping it in an array and taking
// the first element. Malformed text gives Undefined instead of an error, so a typing mistake in a
// row shows up as a failed comparison.
QJsonValue json(const char *text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().at(0);
}

// The defaults describe the plainest packet: no payload (Undefined, not null), the namespace "/",
// no acknowledgement id (-1) and no attachments. Rows name only what differs from that.
SocketPacket packet(SocketPacketType type, QJsonValue data = QJsonValue::Undefined,
                    QString nsp = QStringLiteral("/"), qint64 id = -1, int attachments = 0) {
    SocketPacket p;
    p.type = type;
    p.data = std::move(data);
    p.nsp = std::move(nsp);
    p.id = id;
    p.attachments = attachments;
    return p;
}

} // namespace

class SocketIoCodecTest : public QObject {
    Q_OBJECT
private slots:
    // The first character is the type, 0 to 6, and the rest is passed on untouched as data, so
    // "2probe" is a ping with the data "probe". An empty optional means the frame must be refused.
    void enginePackets_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<OptEngine>("expected");
        const auto p = [](EnginePacketType t, const char *data) {
            return OptEngine(EnginePacket{t, QString::fromUtf8(data)});
        };
        QTest::newRow("open") << R"(0{"sid":"a"})" << p(EnginePacketType::Open, R"({"sid":"a"})");
        QTest::newRow("close") << "1" << p(EnginePacketType::Close, "");
        QTest::newRow("ping") << "2" << p(EnginePacketType::Ping, "");
        QTest::newRow("ping probe") << "2probe" << p(EnginePacketType::Ping, "probe");
        QTest::newRow("pong") << "3" << p(EnginePacketType::Pong, "");
        QTest::newRow("message") << R"(42["a",1])" << p(EnginePacketType::Message, R"(2["a",1])");
        QTest::newRow("upgrade") << "5" << p(EnginePacketType::Upgrade, "");
        QTest::newRow("noop") << "6" << p(EnginePacketType::Noop, "");
        QTest::newRow("empty") << "" << OptEngine();
        QTest::newRow("unknown type 7") << "7" << OptEngine();
        QTest::newRow("letter") << "x2" << OptEngine();
        // HTTP polling marks binary data with a leading "b"; in a text frame of this codec it is
        // just an unknown type.
        QTest::newRow("binary marker of polling") << "b4AAEC" << OptEngine();
        // Unicode counts this character as a digit with the value 2, so a decoder relying on
        // QChar's digit functions would take it for a ping. Only ASCII digits may pass.
        QTest::newRow("fullwidth digit") << QStringLiteral("\uFF12") << OptEngine();
    }
    void enginePackets() {
        QFETCH(QString, frame);
        QFETCH(OptEngine, expected);
        const OptEngine decoded = decodeEnginePacket(frame);
        // QCOMPARE leaves the function on a mismatch, so inside the block below decoded is known
        // to hold a value.
        QCOMPARE(decoded.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(decoded->type, expected->type);
            QCOMPARE(decoded->data, expected->data);
            // Encoding must give back the exact frame, which shows that decoding lost nothing.
            QCOMPARE(encodeEnginePacket(decoded->type, decoded->data), frame);
        }
    }

    // The sid must be a text that is not empty, and both ping figures must be whole positive
    // numbers that fit an int. They end up in timers, so a bad value has to be refused here.
    void handshakes_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<OptHandshake>("expected");
        QTest::newRow("full")
            << R"({"sid":"lv_VI97HAXpY6yYWAAAC","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})"
            << OptHandshake({"lv_VI97HAXpY6yYWAAAC", 25000, 20000, 1000000});
        // maxPayload is the one optional figure and reads as 0 when absent. If present it is still
        // checked, as the negative row below shows.
        QTest::newRow("no maxPayload")
            << R"({"sid":"s","pingInterval":1,"pingTimeout":2})" << OptHandshake({"s", 1, 2, 0});
        QTest::newRow("no sid") << R"({"pingInterval":1,"pingTimeout":2})" << OptHandshake();
        QTest::newRow("empty sid")
            << R"({"sid":"","pingInterval":1,"pingTimeout":2})" << OptHandshake();
        QTest::newRow("numeric sid")
            << R"({"sid":5,"pingInterval":1,"pingTimeout":2})" << OptHandshake();
        QTest::newRow("interval as text")
            << R"({"sid":"s","pingInterval":"25000","pingTimeout":2})" << OptHandshake();
        QTest::newRow("zero interval")
            << R"({"sid":"s","pingInterval":0,"pingTimeout":2})" << OptHandshake();
        QTest::newRow("negative timeout")
            << R"({"sid":"s","pingInterval":1,"pingTimeout":-2})" << OptHandshake();
        QTest::newRow("fractional")
            << R"({"sid":"s","pingInterval":1.5,"pingTimeout":2})" << OptHandshake();
        // 1e12 is a whole number but far above 2147483647, the largest int, so converting it
        // without a range check would go wrong.
        QTest::newRow("beyond timer range")
            << R"({"sid":"s","pingInterval":1e12,"pingTimeout":2})" << OptHandshake();
        QTest::newRow("negative maxPayload")
            << R"({"sid":"s","pingInterval":1,"pingTimeout":2,"maxPayload":-1})" << OptHandshake();
        QTest::newRow("array") << R"([{"sid":"s","pingInterval":1,"pingTimeout":2}])"
                               << OptHandshake();
        QTest::newRow("truncated")
            << "{\"sid\":\"s\",\"pingInterval\":1,\"pingTi" << OptHandshake();
        // A valid object at the start is not enough: the whole text has to be one JSON document.
        QTest::newRow("trailing garbage")
            << R"({"sid":"s","pingInterval":1,"pingTimeout":2}x)" << OptHandshake();
        QTest::newRow("empty") << "" << OptHandshake();
    }
    void handshakes() {
        QFETCH(QString, data);
        QFETCH(OptHandshake, expected);
        // Comparing the optionals covers both questions at once, whether the handshake was
        // accepted and whether its fields are right.
        QCOMPARE(decodeHandshake(data), expected);
    }

    // After the type digit the parts come in a fixed order: attachment count and dash, namespace
    // and comma, acknowledgement id, JSON payload. Only the binary types have the count, and the
    // other parts may be missing where the type allows it.
    void socketPackets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptSocket>("expected");
        using T = SocketPacketType;
        QTest::newRow("connect reply")
            << R"(0{"sid":"abc"})" << OptSocket(packet(T::Connect, json(R"({"sid":"abc"})")));
        QTest::newRow("connect without payload") << "0" << OptSocket(packet(T::Connect));
        QTest::newRow("connect other namespace")
            << R"(0/admin,{"sid":"x"})"
            << OptSocket(packet(T::Connect, json(R"({"sid":"x"})"), "/admin"));
        QTest::newRow("disconnect") << "1" << OptSocket(packet(T::Disconnect));
        QTest::newRow("disconnect other namespace")
            << "1/admin," << OptSocket(packet(T::Disconnect, QJsonValue::Undefined, "/admin"));
        QTest::newRow("event nested")
            << R"(2["new_message",{"a":{"b":[1,2.5,{"c":null,"d":"ş😀"}]},"e":true}])"
            << OptSocket(packet(
                   T::Event,
                   json(R"(["new_message",{"a":{"b":[1,2.5,{"c":null,"d":"ş😀"}]},"e":true}])")));
        QTest::newRow("event without args")
            << R"(2["server_list_updated"])"
            << OptSocket(packet(T::Event, json(R"(["server_list_updated"])")));
        // Reads as type 2, id 12 and the payload. Only the first digit belongs to the type, so
        // "212" is not type 21.
        QTest::newRow("event with ack id")
            << R"(212["x",1])" << OptSocket(packet(T::Event, json(R"(["x",1])"), "/", 12));
        QTest::newRow("event namespace and ack id")
            << R"(2/chat,3["x"])" << OptSocket(packet(T::Event, json(R"(["x"])"), "/chat", 3));
        QTest::newRow("connect error object")
            << R"(4{"message":"Oturum geçersiz, lütfen tekrar giriş yap"})"
            << OptSocket(packet(T::ConnectError,
                                json(R"({"message":"Oturum geçersiz, lütfen tekrar giriş yap"})")));
        QTest::newRow("connect error text")
            << R"(4"refused")" << OptSocket(packet(T::ConnectError, QStringLiteral("refused")));
        QTest::newRow("ack") << R"(35[1,"a"])"
                             << OptSocket(packet(T::Ack, json(R"([1,"a"])"), "/", 5));
        // The 5 is the type and "1-" announces one attachment. The placeholder in the payload
        // stays as it is, because this codec handles text alone.
        QTest::newRow("binary event")
            << R"(51-["x",{"_placeholder":true,"num":0}])"
            << OptSocket(packet(T::BinaryEvent, json(R"(["x",{"_placeholder":true,"num":0}])"), "/",
                                -1, 1));
        // Shows the full order of parts: type 6, two attachments, namespace /a, id 9, then an
        // empty array. An acknowledgement may carry no values, while an event with an empty array
        // is refused because it has no name.
        QTest::newRow("binary ack")
            << R"(62-/a,9[])" << OptSocket(packet(T::BinaryAck, json("[]"), "/a", 9, 2));

        // Most rows break a single rule for the type, the prefix or the payload. The count row has
        // seven digits after the type and the id row sixteen, so both numbers need a length limit.
        // In the "/chat" row the namespace runs up to a comma that never comes, so it swallows the
        // payload and leaves an event without one.
        const char *refused[][2] = {
            {"empty", ""},
            {"unknown type", R"(7["x"])"},
            {"letter type", R"(x["x"])"},
            {"event object payload", R"(2{"a":1})"},
            {"event empty array", "2[]"},
            {"event text payload", R"(2"x")"},
            {"event without payload", "2"},
            {"event reserved name connect", R"(2["connect"])"},
            {"event reserved name disconnect", R"(2["disconnect",{}])"},
            {"event truncated", R"(2["new_message",{"a":)"},
            {"event trailing bracket", R"(2["x"]])"},
            {"event trailing garbage", R"(2["x"]garbage)"},
            {"two values", R"(2["x"],["y"])"},
            {"connect with text", R"(0"sid")"},
            {"connect with array", "0[]"},
            {"disconnect with payload", "1{}"},
            {"connect error without payload", "4"},
            {"connect error array", R"(4["x"])"},
            {"connect error number", "45"},
            {"ack object", R"(3{"a":1})"},
            {"binary without count", R"(5-["x"])"},
            {"binary without dash", R"(51["x"])"},
            {"binary count too long", R"(51234567-["x"])"},
            {"ack id too long", R"(21234567890123456["x"])"},
            {"namespace without comma eats payload", R"(2/chat["x"])"},
            {"not json", "2hello"},
            {"single quotes", "2['x']"},
            {"NaN", "2[\"x\",NaN]"},
        };
        for (const auto &[name, text] : refused)
            QTest::newRow(name) << QString::fromUtf8(text) << OptSocket();

        // The JSON parser's depth limit keeps hostile nesting from exhausting the stack.
        QTest::newRow("deep nesting")
            << "2[\"x\"," + QString(100000, u'[') + QString(100000, u']') + u']' << OptSocket();
    }
    // Checks the packet against the table and then sends it through encoding and decoding once
    // more. Packets are compared there instead of texts, because object keys are written in sorted
    // order and the text may differ from the input.
    void socketPackets() {
        QFETCH(QString, text);
        QFETCH(OptSocket, expected);
        const OptSocket decoded = decodeSocketPacket(text);
        QCOMPARE(decoded.has_value(), expected.has_value());
        if (!expected)
            return;
        QCOMPARE(*decoded, *expected);
        // What we encode decodes to the same packet.
        QCOMPARE(decodeSocketPacket(encodeSocketPacket(*decoded)), decoded);
    }

    // An empty name means that eventOf must return nothing; the arg column is not looked at in
    // those rows.
    void events_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonValue>("arg");
        QTest::newRow("one arg") << R"(2["online_users",["ali","veli"]])"
                                 << "online_users" << json(R"(["ali","veli"])");
        QTest::newRow("no args") << R"(2["friend_list_updated"])"
                                 << "friend_list_updated" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null arg") << R"(2["x",null])"
                                  << "x" << QJsonValue();
        QTest::newRow("extra args: first only") << R"(2["x",{"a":1},2,3])"
                                                << "x" << json(R"({"a":1})");
        QTest::newRow("ack requested") << R"(27["x","y"])"
                                       << "x" << QJsonValue("y");
        // This packet decodes, since its payload is an array with a first element, but a number
        // cannot be an event name. The decoder and eventOf thus refuse different things.
        QTest::newRow("numeric name") << "2[5,1]" << QString() << QJsonValue();
        QTest::newRow("other namespace") << R"(2/admin,["x",1])" << QString() << QJsonValue();
        QTest::newRow("ack packet") << R"(31["x",1])" << QString() << QJsonValue();
        QTest::newRow("binary event") << R"(51-["x",1])" << QString() << QJsonValue();
    }
    void events() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QJsonValue, arg);
        const OptSocket decoded = decodeSocketPacket(text);
        // The text must decode in every row, so a missing event below is the decision of eventOf
        // and not of the decoder.
        QVERIFY(decoded);
        const std::optional<SocketEvent> event = eventOf(*decoded);
        QCOMPARE(event.has_value(), !name.isEmpty());
        if (event) {
            QCOMPARE(event->name, name);
            QCOMPARE(event->arg, arg);
            // A missing argument has to stay Undefined and must not turn into null, because
            // handlers can tell the two apart.
            QCOMPARE(event->arg.isUndefined(), arg.isUndefined());
        }
    }

    // Checks the complete frames a client sends: 4 for the Engine.IO message, then 0, 1 or 2 for
    // connect, disconnect or event, then compact JSON. An empty auth object is still written as
    // {}.
    void clientFrames() {
        QCOMPARE(connectFrame(QJsonObject{{"token", "t0k"}}), R"(40{"token":"t0k"})");
        QCOMPARE(connectFrame(QJsonObject{}), "40{}");
        QCOMPARE(disconnectFrame(), "41");
        QCOMPARE(eventFrame("send_message", QJsonObject{{"channel", "ch:1"}, {"message", "ş ü"}}),
                 R"(42["send_message",{"channel":"ch:1","message":"ş ü"}])");
        QCOMPARE(eventFrame("leave_voice", QJsonValue()), R"(42["leave_voice",null])");
        // JSON has no undefined, so the argument is written as null and the array keeps its two
        // elements.
        QCOMPARE(eventFrame("x", QJsonValue(QJsonValue::Undefined)), R"(42["x",null])");
        // The quote, the backslash and the line break must be escaped, or the text would end early
        // or stop being valid JSON.
        QCOMPARE(eventFrame("x", "a\"b\\c\n"), "42[\"x\",\"a\\\"b\\\\c\\n\"]");
        QCOMPARE(eventFrame("x", 1.5), R"(42["x",1.5])");
        QCOMPARE(eventFrame("x", QJsonArray{1, "b"}), R"(42["x",[1,"b"]])");
    }

    // The delay is 1000 ms x 2^attempt, then changed by half the jitter, and only then capped at
    // 5000 ms. For attempt 2 with jitter 0.4 that is 4000 x 1.2 = 4800.
    void reconnectDelays_data() {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("first, no jitter") << 0 << 0.0 << 1000;
        QTest::newRow("first, shortest") << 0 << -1.0 << 500;
        QTest::newRow("first, longest") << 0 << 1.0 << 1500;
        QTest::newRow("second") << 1 << 0.0 << 2000;
        QTest::newRow("second, shortest") << 1 << -1.0 << 1000;
        QTest::newRow("third") << 2 << 0.0 << 4000;
        QTest::newRow("third, longest capped") << 2 << 1.0 << 5000;
        QTest::newRow("third, +20 %") << 2 << 0.4 << 4800;
        QTest::newRow("fourth capped") << 3 << 0.0 << 5000;
        // Shows that the cap comes last: 8000 x 0.5 = 4000. Capping first would give 5000 x 0.5 =
        // 2500.
        QTest::newRow("fourth, shortest") << 3 << -1.0 << 4000;
        // 2^5000 is beyond the range of a double, let alone an integer, so the growth has to be
        // bounded for a client that keeps trying for days.
        QTest::newRow("far attempt stays capped") << 5000 << -1.0 << 5000;
        // Jitter is limited to the range from -1 to 1. Without that, -7 would make the factor 1 -
        // 3.5 and the delay negative.
        QTest::newRow("jitter out of range is bounded") << 0 << -7.0 << 500;
    }
    void reconnectDelays() {
        QFETCH(int, attempt);
        QFETCH(double, jitter);
        QFETCH(int, expectedMs);
        QCOMPARE(reconnectDelay(SocketIoOptions{}, attempt, jitter).count(), expectedMs);
    }

    // The scheme follows the base, http to ws and https to wss, while host and port stay. A slash
    // at the end of the base must not produce a double slash before socket.io.
    void socketUrls_data() {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("service origin")
            << QUrl("http://127.0.0.1:3000")
            << QUrl("ws://127.0.0.1:3000/socket.io/?EIO=4&transport=websocket");
        QTest::newRow("trailing slash")
            << QUrl("http://10.0.0.2:3000/")
            << QUrl("ws://10.0.0.2:3000/socket.io/?EIO=4&transport=websocket");
        QTest::newRow("tls") << QUrl("https://chat.example:8443")
                             << QUrl(
                                    "wss://chat.example:8443/socket.io/?EIO=4&transport=websocket");
    }
    void socketUrls() {
        QFETCH(QUrl, base);
        QFETCH(QUrl, expected);
        QCOMPARE(SocketIoClient::socketUrl(base), expected);
    }
};

TAVRI_TEST_GUILESS_MAIN(SocketIoCodecTest)
#include "socket_io_codec_test.moc"
