// Randomized input for the packet decoders and for a connected client. Deterministic for a given
// seed: TAVRI_FUZZ_SEED picks another one, TAVRI_FUZZ_ITERATIONS another amount of codec inputs.

#include "codec_properties.h"
#include "scripted_server.h"
#include "session/realtime/socket_io_client.h"
#include "session/realtime/socket_io_codec.h"

#include "test_skip.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace realtime;
using namespace std::chrono_literals;

namespace {

// Frames the service and the protocol actually produce, as mutation seeds.
const char *const corpus[] = {
    R"(0{"sid":"lv_VI97HAXpY6yYWAAAC","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})",
    "2",
    "3",
    "2probe",
    "6",
    "1",
    R"(40{"sid":"wZX3oN0bSVIhsaknAAAI"})",
    R"(40{"token":"abc"})",
    "41",
    R"(44{"message":"Oturum geçersiz, lütfen tekrar giriş yap"})",
    R"(42["online_users",["ali","veli"]])",
    R"(42["new_message",{"id":7,"channel":"ch:3","username":"ali","message":"selam ✓","timestamp":"2026-12-15T05:00:00.000Z"}])",
    R"(42["server_list_updated",{}])",
    R"(42["voice_existing_users",[{"username":"ali","socketId":"x"}]])",
    R"(42/admin,17["x",1,2])",
    R"(451-["x",{"_placeholder":true,"num":0}])",
    R"(431[null])",
};

// The emoji takes two UTF-16 units and structuralChar() picks a single unit, so an edit can also
// put half of a surrogate pair into the text.
const QString structural =
    QStringLiteral("0123456789[]{}\",:/-\\ ntrufalse.eE+\x1e\u00e7\U0001F600");

// Every choice draws from the one generator, so a seed fixes the whole sequence of inputs. Adding,
// removing or reordering a draw changes all inputs after it, and an input number noted from an
// earlier run then points at something else.
class Fuzzer {
public:
    explicit Fuzzer(quint32 seed) : m_rng(seed) {}

    // The four sources have equal chances. The first two know nothing of the protocol, while the
    // other two start from valid or nearly valid packets and so get deeper into the decoders.
    QString next() {
        switch (m_rng.bounded(4)) {
        case 0:
            return randomBytes();
        case 1:
            return randomUtf16();
        case 2:
            return mutate(QString::fromUtf8(corpus[m_rng.bounded(int(std::size(corpus)))]));
        default:
            return grammar();
        }
    }

private:
    QString randomBytes() {
        QByteArray bytes(m_rng.bounded(48), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(m_rng.bounded(256));
        // The same bytes take one of two routes: as UTF-8, malformed sequences become replacement
        // characters, while as Latin-1 each byte becomes one character from U+0000 to U+00FF.
        return m_rng.bounded(2) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }

    QString randomUtf16() {
        QString text(m_rng.bounded(32), Qt::Uninitialized);
        // About half of the units are ASCII. The rest come from the full 16-bit range, so unpaired
        // surrogates and other text that is not valid UTF-16 occur too.
        for (QChar &c : text)
            c = QChar(char16_t(m_rng.bounded(2) ? m_rng.bounded(0x80) : m_rng.bounded(0x10000)));
        return text;
    }

    QChar structuralChar() { return structural.at(m_rng.bounded(int(structural.size()))); }

    // Applies one to four edits, each to the result of the one before. The position may equal the
    // length, so a text of 5 units gives positions 0 to 5, where 5 means the end.
    QString mutate(QString text) {
        const int edits = 1 + m_rng.bounded(4);
        for (int i = 0; i < edits; ++i) {
            const int at = text.isEmpty() ? 0 : m_rng.bounded(int(text.size()) + 1);
            switch (m_rng.bounded(5)) {
            case 0:
                // At the end there is no unit to replace, so this edit leaves the text as it is.
                if (at < text.size())
                    text[at] = structuralChar();
                break;
            case 1:
                text.insert(at, structuralChar());
                break;
            case 2:
                text.remove(at, 1 + m_rng.bounded(3));
                break;
            case 3:
                text.truncate(at);
                break;
            default:
                // Repeats up to eight units of the text at another place, which doubles brackets,
                // digits or separators. mid() returns its own string, so the insertion does not
                // disturb its source.
                text.insert(at, text.mid(m_rng.bounded(int(text.size()) + 1), 8));
                break;
            }
        }
        return text;
    }

    // Below depth 4 all seven kinds can come up. From depth 4 on bounded(5) leaves only the scalar
    // cases 0 to 4, which is what ends the recursion.
    QString json(int depth) {
        switch (m_rng.bounded(depth > 3 ? 5 : 7)) {
        case 0:
            return QStringLiteral("null");
        case 1:
            return m_rng.bounded(2) ? QStringLiteral("true") : QStringLiteral("false");
        case 2: {
            // Edge cases for number parsing: 1e400 is too large for a double, 1e-400 too small,
            // and 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. "01" and "1."
            // are not valid JSON at all.
            static const char *const numbers[] = {
                "0", "-1", "2.5", "1e400", "-0", "1e-400", "9007199254740993", "25000", "01", "1."};
            return QString::fromLatin1(numbers[m_rng.bounded(int(std::size(numbers)))]);
        }
        case 3: {
            // Includes an escaped NUL, an escaped lone surrogate and an escaped quote, which must
            // not be taken for the end of the string.
            static const char *const strings[] = {
                "\"\"", "\"a\"", "\"connect\"", "\"\\u0000\"", "\"\\ud800\"", "\"ş😀\"", "\"\\\"\""};
            return QString::fromUtf8(strings[m_rng.bounded(int(std::size(strings)))]);
        }
        case 4:
            // Quotes and backslashes are removed so that the text can neither end the string early
            // nor begin an escape. Raw control characters stay in, and JSON forbids those, so some
            // of these strings have to be refused.
            return u'"' + randomUtf16().remove(u'"').remove(u'\\') + u'"';
        case 5: {
            QStringList items;
            for (int i = m_rng.bounded(4); i > 0; --i)
                items.append(json(depth + 1));
            return u'[' + items.join(u',') + u']';
        }
        default: {
            static const char *const keys[] = {"sid",        "pingInterval", "pingTimeout",
                                               "maxPayload", "message",      "token"};
            QStringList items;
            // Keys are drawn independently, so an object can hold the same key twice. The
            // two-argument arg() fills both places in one pass, so a "%1" inside the nested value
            // is left alone.
            for (int i = m_rng.bounded(5); i > 0; --i)
                items.append(
                    QStringLiteral("\"%1\":%2")
                        .arg(QString::fromLatin1(keys[m_rng.bounded(6)]), json(depth + 1)));
            return u'{' + items.join(u',') + u'}';
        }
        }
    }

    // Appends the parts in wire order: engine type, socket type, attachment count, namespace, ack
    // id and JSON. With 4, 2, "/admin,", 17 and an array this gives 42/admin,17[...]. Parts are
    // left out at random, and the digit 7 lies outside both type ranges.
    QString grammar() {
        QString text = QString::number(m_rng.bounded(8));
        if (m_rng.bounded(3) == 0)
            text += QString::number(m_rng.bounded(8));
        if (m_rng.bounded(4) == 0)
            text += QString::number(m_rng.bounded(3)) + u'-';
        if (m_rng.bounded(4) == 0)
            text += m_rng.bounded(2) ? QStringLiteral("/admin,") : QStringLiteral("/,");
        if (m_rng.bounded(4) == 0)
            text += QString::number(m_rng.bounded(100000));
        if (m_rng.bounded(5) != 0)
            text += json(0);
        // One packet in eight is damaged after it was built, which gives faults close to valid
        // syntax.
        return m_rng.bounded(8) == 0 ? mutate(text) : text;
    }

    QRandomGenerator m_rng;
};

quint32 seedFromEnvironment() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TAVRI_FUZZ_SEED").toUInt(&ok);
    // An unset, non-numeric or out-of-range variable falls back to the fixed seed, so plain runs
    // repeat each other. Zero is accepted as a seed.
    return ok ? seed : 20261215u;
}

int iterationsFromEnvironment(int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TAVRI_FUZZ_ITERATIONS", &ok);
    // Zero and negative counts fall back too, since a run without inputs would check nothing.
    return ok && n > 0 ? n : fallback;
}

} // namespace

class SocketIoFuzzTest : public QObject {
    Q_OBJECT
private slots:
    void decodersHoldTheirPropertiesOnArbitraryInput() {
        const quint32 seed = seedFromEnvironment();
        const int iterations = iterationsFromEnvironment(150000);
        qInfo("seed %u, %d inputs", seed, iterations);
        Fuzzer fuzzer(seed);
        int accepted = 0;
        for (int i = 0; i < iterations; ++i) {
            const QString frame = fuzzer.next();
            const QString failure = checkCodecProperties(frame);
            // The input number together with the logged seed finds the frame again.
            // Percent-encoding keeps control characters and non-ASCII text readable in the log.
            if (!failure.isEmpty())
                QFAIL(qPrintable(
                    QStringLiteral("input #%1 %2: %3")
                        .arg(i)
                        .arg(QString::fromLatin1(frame.toUtf8().toPercentEncoding()), failure)));
            // Counts an input only if both layers accept it: an engine message whose data is also
            // a valid socket packet.
            if (const auto p = decodeEnginePacket(frame);
                p && p->type == EnginePacketType::Message && decodeSocketPacket(p->data))
                ++accepted;
        }
        // The generator must reach the decoders' accepting paths, not only their refusals.
        QVERIFY2(accepted > iterations / 50, qPrintable(QString::number(accepted)));
    }

    // A connected client takes a barrage of random frames: nothing crashes, the connection stays
    // and events sent afterwards still arrive. Frames that legitimately end the connection
    // (engine close, DISCONNECT, CONNECT_ERROR) are left out of the barrage.
    void connectedClientSurvivesRandomFrames() {
        ScriptedServer server;
        QVERIFY(server.listen());
        SocketIoOptions options;
        options.reconnectionDelay = 20ms;
        SocketIoClient client(server.baseUrl(), QJsonObject{{"token", "t"}}, options);
        QSignalSpy disconnected(&client, &SocketIoClient::disconnected);
        QStringList sentinels;
        int other = 0;
        for (const char *name : {"x", "online_users", "new_message", "a", ""})
            client.on(QString::fromLatin1(name), [&](const QJsonValue &) { ++other; });
        client.on("sentinel", [&](const QJsonValue &v) { sentinels.append(v.toString()); });
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), 20000);

        // The offset gives this test another stream of inputs than the codec test gets from the
        // same seed.
        Fuzzer fuzzer(seedFromEnvironment() + 1);
        int sent = 0;
        // Skipped frames do not count, so exactly 3000 random frames go out whatever the seed.
        while (sent < 3000) {
            const QString frame = fuzzer.next();
            const auto engine = decodeEnginePacket(frame);
            if (engine && engine->type == EnginePacketType::Close)
                continue;
            if (engine && engine->type == EnginePacketType::Message) {
                const auto packet = decodeSocketPacket(engine->data);
                // Only the root namespace is filtered. A DISCONNECT for /admin is still sent, and
                // the client has to stay connected through it.
                if (packet && packet->nsp == u"/" &&
                    (packet->type == SocketPacketType::Disconnect ||
                     packet->type == SocketPacketType::ConnectError))
                    continue;
            }
            server.send(0, frame);
            // A known event follows every 500th frame, which makes six in all, from "500" to
            // "3000".
            if (++sent % 500 == 0)
                server.send(0, QStringLiteral(R"(42["sentinel","%1"])").arg(sent));
        }
        // The sentinels travel behind the random frames on the same connection, so the last one
        // arrives only after the client has taken in the barrage.
        QTRY_COMPARE_WITH_TIMEOUT(sentinels.size(), 6, 30000);
        QCOMPARE(sentinels, (QStringList{"500", "1000", "1500", "2000", "2500", "3000"}));
        QVERIFY(client.isConnected());
        QCOMPARE(disconnected.count(), 0);
        // A quick reconnect could hide a drop from isConnected(), so the server's count must still
        // be one.
        QCOMPARE(server.connectionCount(), 1);
    }
};

TAVRI_TEST_GUILESS_MAIN(SocketIoFuzzTest)
#include "socket_io_fuzz_test.moc"
