// The WebSocket client against a raw TCP server that writes exactly the bytes each case
// scripts: the handshake, fragmented, long, binary and control frames, and the protocol faults
// a server may commit. The client's own frames are read back and unmasked.
#include "session/realtime/web_socket.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

using namespace realtime;

namespace {
// A client frame as read back: the opcode and the unmasked payload. The FIN bit is not kept, so a
// message sent in fragments would show as several frames.
struct Frame {
    quint8 opcode;
    QByteArray payload;
};

// Builds a server frame, which is never masked: frame(Text, "a") gives the bytes 81 01 61. `extra`
// is ORed into the first byte beside FIN and the opcode, so that a case can set reserved bits.
QByteArray frame(quint8 opcode, const QByteArray &payload, bool fin = true, quint8 extra = 0) {
    QByteArray out;
    out.append(char((fin ? 0x80 : 0) | extra | opcode));
    const qsizetype n = payload.size();
    // The shortest length form that fits is taken, as the protocol demands. A payload of 300 bytes
    // gives 126 and then 01 2C; one of 70000 gives 127 and then eight bytes ending in 01 11 70.
    if (n < 126) {
        out.append(char(n));
    } else if (n <= 0xFFFF) {
        out.append(char(126));
        const quint16 be = qToBigEndian(quint16(n));
        out.append(reinterpret_cast<const char *>(&be), 2);
    } else {
        out.append(char(127));
        const quint64 be = qToBigEndian(quint64(n));
        out.append(reinterpret_cast<const char *>(&be), 8);
    }
    return out + payload;
}

// Reads the client's frames, which must all be masked, from the front of `in`.
QList<Frame> clientFrames(QByteArray &in, bool *allMasked) {
    // Takes whole frames only. Bytes of a frame still on its way stay in `in`, and the next call,
    // with more data appended, starts again at that frame's head.
    QList<Frame> frames;
    while (in.size() >= 2) {
        // Fetched anew on each pass, since the remove() at the end of the loop changes the buffer
        // that the pointer looks into.
        const auto *p = reinterpret_cast<const uchar *>(in.constData());
        *allMasked = *allMasked && (p[1] & 0x80);
        quint64 n = p[1] & 0x7F;
        qsizetype head = 2;
        if (n == 126) {
            n = qFromBigEndian<quint16>(p + 2);
            head = 4;
        } else if (n == 127) {
            n = qFromBigEndian<quint64>(p + 2);
            head = 10;
        }
        // The 4 is the masking key between the head and the payload: a masked frame of 5 bytes
        // needs 2 + 4 + 5 = 11 bytes before it is taken.
        if (in.size() < head + 4 + qsizetype(n))
            break;
        QByteArray payload = in.sliced(head + 4, qsizetype(n));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ in[head + (i & 3)]);
        // The low four bits are the opcode; FIN and the reserved bits are dropped here.
        frames.append({quint8(p[0] & 0x0F), payload});
        in.remove(0, head + 4 + qsizetype(n));
    }
    return frames;
}

// Answers one WebSocket handshake, rightly or with the scripted `head` (where ACCEPT stands for
// the right key), and writes `script` after it.
constexpr char rightHead[] = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\nSec-WebSocket-Accept: ACCEPT\r\n\r\n";

// `head` and `script` must be set before the client connects, because both go out as soon as its
// request head is complete. After that the server only listens: it collects the client's frames in
// `received` and answers neither pings nor closes by itself.
class RawServer : public QObject {
public:
    QByteArray script;
    QByteArray head; // empty: the right answer
    // The client's request head with its blank line. While it is empty the handshake is still to
    // be answered, so it also tells onRead() which phase the connection is in.
    QByteArray request;
    QList<Frame> received;
    // Turns false at the first unmasked frame and stays so. It is also true when no frame has
    // come, so a test checks it along with `received`.
    bool allMasked = true;
    bool peerClosed = false;

    // With a configuration, the server speaks TLS.
    explicit RawServer(const QSslConfiguration *tls = nullptr) {
        if (tls) {
            // QSslServer is a QTcpServer, so the rest of the class handles both kinds alike. It
            // queues a connection only once the TLS handshake has succeeded, so no peer appears
            // for a client that refuses the certificate.
            auto *secure = new QSslServer(this);
            secure->setSslConfiguration(*tls);
            server = secure;
        } else {
            server = new QTcpServer(this);
        }
        // No port is given, so the system picks a free one and url() reads it back from the
        // server.
        server->listen(QHostAddress::LocalHost);
        connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One connection is expected per server; a second one would take the place of the
            // first in `peer`.
            peer = server->nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this] { onRead(); });
            connect(peer, &QTcpSocket::disconnected, this, [this] { peerClosed = true; });
        });
    }
    QUrl url() const {
        // The scheme follows the type of server made in the constructor, so a test uses the same
        // call for plain and secure connections.
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/socket.io/?EIO=4&transport=websocket")
                        .arg(qobject_cast<QSslServer *>(server) ? u"wss" : u"ws")
                        .arg(server->serverPort()));
    }
    // Looks through all frames received so far. A frame may still be on its way, so tests that
    // expect one poll this with QTRY_VERIFY.
    bool got(quint8 opcode) const {
        return std::any_of(received.begin(), received.end(),
                           [opcode](const Frame &f) { return f.opcode == opcode; });
    }
    // Null until a client has connected. Tests write through it when a frame must go out later
    // than the script.
    QTcpSocket *peer = nullptr;

private:
    void onRead() {
        buffer += peer->readAll();
        if (request.isEmpty()) {
            // TCP may deliver the request in pieces; nothing is answered until the blank line that
            // ends the head is in the buffer.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            request = buffer.first(end + 4);
            // What follows the head already belongs to the first frames, so only the head is taken
            // off.
            buffer.remove(0, end + 4);
            QByteArray key;
            for (const QByteArray &line : request.split('\n'))
                if (line.startsWith("Sec-WebSocket-Key:"))
                    key = line;
            QByteArray answer = head.isEmpty() ? QByteArray(rightHead) : head;
            // The lines were split at '\n' and still end in '\r', which trimmed() removes together
            // with the blank after the colon. The search is case-sensitive, so the header name
            // Sec-WebSocket-Accept stays whole, and a scripted head without ACCEPT goes out
            // unchanged.
            answer.replace("ACCEPT", webSocketAccept(key.mid(key.indexOf(':') + 1).trimmed()));
            // The answer and the script go in one write, so the client may find frames right
            // behind the head in the same read and must not lose them.
            peer->write(answer + script);
        }
        received += clientFrames(buffer, &allMasked);
    }
    QTcpServer *server = nullptr;
    // Bytes received but not yet part of a whole request head or a whole frame.
    QByteArray buffer;
};

// The opcodes of RFC 6455. Those from 0x8 up are control frames, which may come between the
// fragments of a message but may not be fragmented themselves.
constexpr quint8 Text = 0x1, Binary = 0x2, Continuation = 0x0, Close = 0x8, Ping = 0x9, Pong = 0xA;

// The payload of the first close frame. An empty result means either no close frame or one without
// a code.
QByteArray closePayload(const QList<Frame> &frames) {
    for (const Frame &f : frames)
        if (f.opcode == Close)
            return f.payload;
    return {};
}
// A close code as its two bytes in network order: 1002 becomes 03 EA.
QByteArray closeCode(quint16 code) {
    const quint16 be = qToBigEndian(code);
    return QByteArray(reinterpret_cast<const char *>(&be), 2);
}
} // namespace

// Server and client share the test's thread, so neither moves on unless the event loop runs. That
// is why results are awaited with QSignalSpy::wait() or the QTRY macros, and why each spy is made
// before open().
class WebSocketTest : public QObject {
    Q_OBJECT
private slots:
    void textRoundTripAndRequest() {
        RawServer server;
        WebSocketConnection socket;
        QSignalSpy connected(&socket, &WebSocketConnection::connected);
        socket.open(server.url());
        QVERIFY(connected.wait());
        socket.sendTextMessage(QStringLiteral("42[\"mesaj\",\"ğüşıöç\"]"));
        socket.sendTextMessage(QString(70000, u'x')); // the 64-bit length form
        // The second frame reaches the server in several reads and is counted only when whole, so
        // the count tells that both payloads are complete.
        QTRY_COMPARE(server.received.size(), 2);
        QVERIFY(server.allMasked);
        QCOMPARE(QString::fromUtf8(server.received[0].payload), u"42[\"mesaj\",\"ğüşıöç\"]");
        QCOMPARE(server.received[1].payload, QByteArray(70000, 'x'));
        // The query must stay with the path in the request line, and the Host header must name the
        // port, since it is not the default one.
        QVERIFY(
            server.request.startsWith("GET /socket.io/?EIO=4&transport=websocket HTTP/1.1\r\n"));
        QVERIFY(server.request.contains(
            QStringLiteral("\r\nHost: 127.0.0.1:%1\r\n").arg(server.url().port()).toLatin1()));
        QVERIFY(server.request.contains("\r\nSec-WebSocket-Version: 13\r\n"));
    }

    void serverFrames_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("ends");            // the client drops the connection
        QTest::addColumn<QByteArray>("closeSent"); // the client's close frame payload, if any

        // In UTF-8 this is 13 bytes, with é and ö taking two each. The cuts at 3 and 7 below give
        // "hé", "llo " and "wörld", so each fragment is valid UTF-8 by itself.
        const QByteArray hello = QStringLiteral("héllo wörld").toUtf8();
        QTest::newRow("fragments with a ping between")
            << frame(Text, hello.first(3), false) + frame(Ping, "p") +
                   frame(Continuation, hello.sliced(3, 4), false) +
                   frame(Continuation, hello.sliced(7))
            << QStringList{QStringLiteral("héllo wörld")} << false << QByteArray();
        QTest::newRow("16 and 64-bit lengths")
            << frame(Text, QByteArray(300, 'a')) + frame(Text, QByteArray(70000, 'b'))
            << QStringList{QString(300, u'a'), QString(70000, u'b')} << false << QByteArray();
        // The binary message is itself fragmented: its continuation has to be dropped with it and
        // must not be taken as a fault or as text, and the text after it must still arrive.
        QTest::newRow("a binary message is dropped")
            << frame(Binary, "\x01\x02", false) + frame(Continuation, "\x03") + frame(Text, "2")
            << QStringList{QStringLiteral("2")} << false << QByteArray();
        // The client echoes the server's code in its own close frame, and the text that came
        // before the close is still delivered.
        QTest::newRow("server close is answered")
            << frame(Text, "a") + frame(Close, closeCode(1001)) << QStringList{"a"} << true
            << closeCode(1001);
        // Written by hand because frame() never sets the mask bit. The second byte 81 is that bit
        // with a length of 1, then come four key bytes and the payload. The length 7 is given
        // because the literal holds zero bytes, at which a plain conversion would stop.
        QTest::newRow("masked server frame")
            << frame(Text, "a") + QByteArray("\x81\x81\0\0\0\0b", 7) << QStringList{"a"} << true
            << closeCode(1002);
        // 0x40 makes the first byte C1. A reserved bit has a meaning only under an agreed
        // extension, and none was agreed, so this is a protocol error, 1002.
        QTest::newRow("reserved bit")
            << frame(Text, "a", true, 0x40) << QStringList{} << true << closeCode(1002);
        QTest::newRow("continuation without a message")
            << frame(Continuation, "a") << QStringList{} << true << closeCode(1002);
        QTest::newRow("new message inside another") << frame(Text, "a", false) + frame(Text, "b")
                                                    << QStringList{} << true << closeCode(1002);
        QTest::newRow("fragmented ping")
            << frame(Ping, "a", false) << QStringList{} << true << closeCode(1002);
        // C3 opens a two-byte sequence, but 28 is no continuation byte. The code is 1007, for bad
        // data, rather than 1002, and the valid message before it is kept.
        QTest::newRow("text that is not UTF-8") << frame(Text, "ok") + frame(Text, "\xC3\x28")
                                                << QStringList{"ok"} << true << closeCode(1007);
        QTest::newRow("unknown opcode")
            << frame(0x3, "a") << QStringList{} << true << closeCode(1002);

        // The size limit, checked against each frame's declared length and the running total of
        // a fragmented message: a frame past it ends the connection at its head, before any of
        // its payload has come.
        constexpr qsizetype limit = WebSocketConnection::maxMessageBytes;
        // The second part is computed as limit - half.size(), so that the two add up to the limit
        // even if it is odd.
        const QByteArray half(limit / 2, 'h');
        QTest::newRow("a frame at the limit")
            << frame(Text, QByteArray(limit, 'a')) << QStringList{QString(limit, u'a')} << false
            << QByteArray();
        QTest::newRow("fragments up to the limit")
            << frame(Text, half, false) + frame(Continuation, QByteArray(limit - half.size(), 'h'))
            << QStringList{QString(limit, u'h')} << false << QByteArray();
        // first(10) keeps the head alone: two bytes and the eight of the 64-bit length. This holds
        // while the limit is 65535 or more; below that the head would be shorter and payload would
        // slip in.
        QTest::newRow("a frame past the limit, no payload sent")
            << frame(Text, QByteArray(limit + 1, 'a')).first(10) << QStringList{} << true
            << closeCode(1009);
        // The length bytes spell 0x04000001, which is 67108865. They do not follow
        // maxMessageBytes: with a limit of that size or more, the client would wait for the
        // payload and the row would fail.
        QTest::newRow("a frame of 64 bits past the limit, no payload sent")
            << QByteArray("\x81\x7F\0\0\0\0\x04\0\0\x01", 10) << QStringList{} << true
            << closeCode(1009);
        // Neither fragment is past the limit alone, but together they declare limit + 1. The ping
        // between them must not reset the running total.
        QTest::newRow("fragments past the limit, the last one's payload not sent")
            << frame(Text, half, false) + frame(Ping, "p") +
                   frame(Continuation, QByteArray(limit - half.size() + 1, 'h')).first(10)
            << QStringList{} << true << closeCode(1009);
    }
    void serverFrames() {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, texts);
        QFETCH(bool, ends);
        QFETCH(QByteArray, closeSent);
        RawServer server;
        server.script = script;
        WebSocketConnection socket;
        QStringList got;
        connect(&socket, &WebSocketConnection::textMessageReceived, this,
                [&](const QString &text) { got.append(text); });
        QSignalSpy disconnected(&socket, &WebSocketConnection::disconnected);
        socket.open(server.url());
        if (ends) {
            QVERIFY(disconnected.wait());
            // Once the server has seen the connection end, it has read all that the client sent,
            // so the close frame, if there was one, is already in `received`.
            QTRY_VERIFY(server.peerClosed);
            QCOMPARE(closePayload(server.received), closeSent);
        } else {
            // Only the number is awaited here; the contents are compared below, where a mismatch
            // shows both lists.
            QTRY_COMPARE(got.size(), texts.size());
            // Pings are answered with their payload, as the server's last word before the
            // texts were all taken.
            if (script.contains(frame(Ping, "p")))
                QTRY_VERIFY(server.got(Pong));
            QVERIFY(socket.isOpen());
            QVERIFY(!server.got(Close));
        }
        QCOMPARE(got, texts);
        // The end is told exactly once, even where the client sends a close frame and then drops
        // the connection itself.
        QCOMPARE(disconnected.size(), ends ? 1 : 0);
    }

    void handshakeFaults_data() {
        QTest::addColumn<QByteArray>("head");
        // Each row copies this first, because replace() changes the array it is called on, and
        // spoils one thing so that the fault tested is the only one.
        const QByteArray right(rightHead);
        QTest::newRow("wrong accept key")
            << QByteArray(right).replace("ACCEPT", "dGhlIHNhbXBsZSBub25jZQ==");
        // The status line becomes "HTTP/1.1 200 OK Protocols" while the headers stay right, so the
        // status alone must make the client refuse.
        QTest::newRow("not switching") << QByteArray(right).replace("101 Switching", "200 OK");
        QTest::newRow("no upgrade") << QByteArray(right).replace("Upgrade: websocket\r\n", "");
        QTest::newRow("an extension we did not ask for") << QByteArray(right).replace(
            "\r\n\r\n", "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n");
        // The blank line is gone and none follows, so the client never sees the head end. It has
        // to give up by itself within the 5 seconds that wait() allows by default.
        QTest::newRow("endless head")
            << QByteArray(right).replace("\r\n\r\n", "\r\nX: " + QByteArray(20000, 'x'));
    }
    void handshakeFaults() {
        QFETCH(QByteArray, head);
        RawServer server;
        server.head = head;
        // A frame right behind the faulty head shows that the client does not go on to read
        // messages after refusing the handshake.
        server.script = frame(Text, "never");
        WebSocketConnection socket;
        QSignalSpy connected(&socket, &WebSocketConnection::connected);
        QSignalSpy texts(&socket, &WebSocketConnection::textMessageReceived);
        QSignalSpy disconnected(&socket, &WebSocketConnection::disconnected);
        socket.open(server.url());
        QVERIFY(disconnected.wait());
        QCOMPARE(connected.size(), 0);
        QCOMPARE(texts.size(), 0);
        QVERIFY(socket.isClosed());
    }

    // A close begun by the client sends code 1000 and is over only when the server's close frame
    // has come back.
    void closingHandshake() {
        RawServer server;
        WebSocketConnection socket;
        QSignalSpy connected(&socket, &WebSocketConnection::connected);
        QSignalSpy disconnected(&socket, &WebSocketConnection::disconnected);
        socket.open(server.url());
        QVERIFY(connected.wait());
        socket.close();
        QTRY_VERIFY(server.got(Close));
        QCOMPARE(closePayload(server.received), closeCode(1000));
        QVERIFY(disconnected.isEmpty()); // waits for the server's answer
        // RawServer does not answer closes, so the test sends the answer itself and thereby
        // chooses the moment it arrives.
        server.peer->write(frame(Close, closeCode(1000)));
        QVERIFY(disconnected.wait());
        QVERIFY(socket.isClosed());
    }

    // A certificate the system does not trust ends the attempt before any request is sent;
    // once trusted, the same server carries messages both ways.
    void secureConnection() {
        QFile certFile(QFINDTESTDATA("tls/test_server.crt"));
        QFile keyFile(QFINDTESTDATA("tls/test_server.key"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate cert(certFile.readAll());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(cert);
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        // Qt gives null objects rather than errors for data it cannot parse; without this check a
        // bad file would look like a failed connection later on.
        QVERIFY(!cert.isNull() && !tls.privateKey().isNull());

        {
            // The block ends the first server and client before the default configuration changes,
            // so the two attempts share nothing but the certificate.
            RawServer server(&tls);
            server.script = frame(Text, "never");
            WebSocketConnection socket;
            QSignalSpy connected(&socket, &WebSocketConnection::connected);
            QSignalSpy disconnected(&socket, &WebSocketConnection::disconnected);
            socket.open(server.url());
            QVERIFY(disconnected.wait());
            QCOMPARE(connected.size(), 0);
            QVERIFY(server.request.isEmpty());
        }

        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(cert);
        // The default is process-wide and stays for the rest of the run. It has to be set before
        // the client below is made, which gets no configuration of its own.
        QSslConfiguration::setDefaultConfiguration(trusting);
        RawServer server(&tls);
        server.script = frame(Text, "merhaba");
        WebSocketConnection socket;
        QSignalSpy texts(&socket, &WebSocketConnection::textMessageReceived);
        socket.open(server.url());
        QVERIFY(texts.wait());
        QCOMPARE(texts.front().front().toString(), u"merhaba");
        socket.sendTextMessage(QStringLiteral("selam"));
        QTRY_COMPARE(server.received.size(), 1);
        QCOMPARE(server.received.front().payload, "selam");
        QVERIFY(server.allMasked);
    }

    void refusedConnectionEnds() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Read while the server still listens, since serverPort() is 0 after close(). The port was
        // free a moment ago, so a connection to it is refused.
        const quint16 port = closed.serverPort();
        closed.close();
        WebSocketConnection socket;
        QSignalSpy disconnected(&socket, &WebSocketConnection::disconnected);
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
        // `disconnected` also reports an attempt that never got as far as a connection, so a
        // caller can wait on this one signal.
        QVERIFY(disconnected.wait());
        QVERIFY(socket.isClosed());
    }
};

QTEST_GUILESS_MAIN(WebSocketTest)
#include "web_socket_test.moc"
