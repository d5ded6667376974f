// The realtime client against a scripted WebSocket server on loopback: handshake, heartbeat,
// reconnection, refusals, the send queue and what it does with frames it cannot use.

#include "scripted_server.h"
#include "session/realtime/socket_io_client.h"

#include "backoff_barrier.h"
#include "test_skip.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace realtime;
using namespace std::chrono_literals;

namespace {

// Runs a SocketIoClient against a ScriptedServer and checks both ends: the frames the server
// recorded for a connection, and the signals and handler calls on the client. init() gives a test
// a fresh listening server; the test adjusts server->script where it needs to, then start() builds
// the client with handlers for "a" and "b" that write to calls. Connections are numbered from 0 in
// the order they were made, so received(1) is what the second one got. The QTRY macros run the
// event loop while they wait, and that is when both ends make progress.
constexpr int waitMs = 20000;

// The expected CONNECT frames in this class spell the token out, so a change here has to be made
// in them too.
const QJsonObject auth{{"token", "s3cret-token"}};
// In the protocol 4 marks an engine message and the 0 after it a CONNECT packet; the auth object
// follows as compact JSON.
const QString connectFromClient = QStringLiteral(R"(40{"token":"s3cret-token"})");

// Short delays keep the reconnecting tests quick. Tests that expect no new attempt hand the same
// options to passLongestBackoff(), so both must describe the same backoff.
SocketIoOptions fastOptions() {
    SocketIoOptions options;
    options.reconnectionDelay = 20ms;
    options.reconnectionDelayMax = 100ms;
    return options;
}

// Turns a handler's argument into text that can be compared. Undefined, an event without payload,
// is handled apart because a QJsonArray stores it as null, and the two cases would look alike.
QString describe(const QString &event, const QJsonValue &arg) {
    if (arg.isUndefined())
        return event + QStringLiteral(" undefined");
    // QJsonDocument takes an array or an object at the top, so the value is wrapped in an array
    // and the brackets are cut off again: 1 becomes [1], three characters, and mid(1, 1) leaves 1.
    const QByteArray text = QJsonDocument(QJsonArray{arg}).toJson(QJsonDocument::Compact);
    return event + u' ' + QString::fromUtf8(text.mid(1, text.size() - 2));
}

} // namespace

class SocketIoClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedServer> server;
    // Declared after the server and so destroyed before it. One test resets it from inside a
    // handler, so code that runs after such a handler must not use it.
    std::unique_ptr<SocketIoClient> client;
    QStringList calls; // handler invocations, as "event arg"

    // Constructing the client is enough to make it connect. Tests create their spies after this
    // returns and still count the first connected signal, because network events wait for the
    // event loop.
    void start(SocketIoOptions options = fastOptions()) {
        client = std::make_unique<SocketIoClient>(server->baseUrl(), auth, options);
        // The name is captured by value, since the loop variable is gone by the time a handler
        // runs.
        for (const QString &event : {QStringLiteral("a"), QStringLiteral("b")})
            client->on(event, [this, event](const QJsonValue &arg) {
                calls.append(describe(event, arg));
            });
    }

private slots:
    void init() {
        // One test object serves all test functions and data rows, so entries left by the previous
        // run have to go.
        calls.clear();
        server = std::make_unique<ScriptedServer>();
        QVERIFY(server->listen());
    }
    void cleanup() {
        // The client goes first; otherwise it would see its server vanish and start to reconnect
        // during cleanup.
        client.reset();
        server.reset();
    }

    void handshakeCarriesTheAuthObjectOnly() {
        start();
        QSignalSpy connected(client.get(), &SocketIoClient::connected);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(server->requestUrl(0).path(), "/socket.io/");
        QCOMPARE(server->requestUrl(0).query(), "EIO=4&transport=websocket");
        // Comparing the whole list also shows that nothing else was sent after the CONNECT packet.
        QCOMPARE(server->received(0), QStringList{connectFromClient});
        // The token travels in the CONNECT packet and nowhere else.
        const QNetworkRequest request = server->request(0);
        // The exact path and query compared above leave no room for the token in them; this loop
        // covers the header values, and the two header names that usually carry credentials.
        for (const QByteArray &name : request.rawHeaderList()) {
            QVERIFY2(!request.rawHeader(name).contains("s3cret"), name.constData());
            QVERIFY2(name.compare("Authorization", Qt::CaseInsensitive) != 0, name.constData());
            QVERIFY2(name.compare("Cookie", Qt::CaseInsensitive) != 0, name.constData());
        }
    }

    void pingsKeepTheConnectionAndSilenceEndsIt() {
        // The client learns both values from the open packet, so they are set before it connects.
        // Their sum, 2000 ms, is how long it waits for a ping.
        server->script.pingIntervalMs = 1000;
        server->script.pingTimeoutMs = 1000;
        start();
        QSignalSpy disconnected(client.get(), &SocketIoClient::disconnected);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);

        // Eight pings half a second apart: four seconds, twice the time the client waits for
        // a ping, so the connection lives only if every ping restarts its wait.
        int pings = 0;
        QTimer pinger;
        pinger.setInterval(500);
        // The test sends the pings itself, "2" in the engine protocol, and the client has to
        // answer with the pong "3".
        connect(&pinger, &QTimer::timeout, this, [&] {
            server->send(0, QStringLiteral("2"));
            if (++pings == 8)
                pinger.stop();
        });
        pinger.start();
        // Eight pongs for eight pings: none was left unanswered, and none answered twice.
        QTRY_COMPARE_WITH_TIMEOUT(server->received(0).count(u"3"), 8, waitMs);
        QCOMPARE(disconnected.count(), 0);
        // Still the first connection, so the client did not drop it and quietly come back in
        // between.
        QCOMPARE(server->connectionCount(), 1);

        // Then silence: the client gives the connection up and makes a new one.
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, waitMs);
        // Connection 1 gets no pings either and would end after another two seconds, so the checks
        // below follow at once.
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        QCOMPARE(server->connectionCount(), 2);
        // value(0) gives an empty string if nothing has arrived, where an index would assert; the
        // comparison then fails in the normal way.
        QCOMPARE(server->received(1).value(0), connectFromClient);
    }

    void lostTransportReconnects_data() {
        QTest::addColumn<QString>("how");
        // Three ways to lose the transport: without any closing handshake, by the engine's own
        // close packet "1", and by a WebSocket close. The client must treat them alike and come
        // back by itself.
        QTest::newRow("connection aborted") << "abort";
        QTest::newRow("engine close packet") << "close packet";
        QTest::newRow("websocket close frame") << "close frame";
    }
    void lostTransportReconnects() {
        QFETCH(QString, how);
        start();
        QSignalSpy disconnected(client.get(), &SocketIoClient::disconnected);
        QSignalSpy reconnecting(client.get(), &SocketIoClient::reconnecting);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        // Twice: the attempt count starts again from 1 after each successful connection.
        for (int round = 0; round < 2; ++round) {
            // The round is also the index of the live connection: round 0 ends connection 0 and
            // expects connection 1, round 1 ends that one and expects connection 2.
            if (how == u"abort")
                server->abort(round);
            else if (how == u"close packet")
                server->send(round, QStringLiteral("1"));
            else
                server->closeGracefully(round);
            // Wait for the loss first. isConnected() may still be true for the old connection, and
            // the next line would then pass before anything had happened.
            QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), round + 1, waitMs);
            QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
            QCOMPARE(server->connectionCount(), round + 2);
            QCOMPARE(server->received(round + 1), QStringList{connectFromClient});
            QCOMPARE(reconnecting.count(), round + 1);
            // One attempt for each loss, numbered 1 both times; a counter that was not reset would
            // report 2 in the second round.
            QCOMPARE(reconnecting.last().value(0).toInt(), 1);
        }
    }

    void reconnectsWithoutLimitUntilTheServerIsBack() {
        start();
        QSignalSpy reconnecting(client.get(), &SocketIoClient::reconnecting);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        // The client keeps trying the URL it was given, so the server has to return on the same
        // port.
        const quint16 port = server->port();
        server->close();
        QTRY_VERIFY_WITH_TIMEOUT(reconnecting.count() >= 6, waitMs);
        QVERIFY(!client->isConnected());
        // The attempts must be numbered 1, 2, 3 and so on, without a gap or a repeat, for as long
        // as the server is away.
        for (int i = 0; i < reconnecting.count(); ++i)
            QCOMPARE(reconnecting.at(i).value(0).toInt(), i + 1);
        QVERIFY(server->listen(port));
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
    }

    void reconnectionBacksOff() {
        SocketIoOptions options;
        options.reconnectionDelay = 100ms;
        options.reconnectionDelayMax = 400ms;
        start(options);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        QElapsedTimer clock;
        QList<qint64> at;
        connect(client.get(), &SocketIoClient::reconnecting, this,
                [&] { at.append(clock.elapsed()); });
        // Started before the server closes, so the clock is valid when the first attempt is
        // recorded.
        clock.start();
        server->close();
        // Five attempts give four gaps. The time before the first one is not checked, as it
        // includes how long the client took to notice the loss.
        QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 5, waitMs);
        // Timers never fire early, so the shortest delay the jitter allows is a safe lower
        // bound: half of 100 ms x 2^n, and at most the 400 ms cap.
        for (int n = 1; n < 5; ++n) {
            // For n = 1 to 4 the shift gives 100, 200, 400 and 800, and the cap turns the last
            // into 400. The 2 ms taken off below allow for clock readings in whole milliseconds.
            const qint64 shortest = std::min<qint64>(50 << n, 400);
            QVERIFY2(
                at[n] - at[n - 1] >= shortest - 2,
                qPrintable(
                    QStringLiteral("attempt %1 after %2 ms").arg(n + 1).arg(at[n] - at[n - 1])));
        }
    }

    void abandonsAnAttemptThatGetsNowhere_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("openFrame");
        QTest::addColumn<int>("connectReply");
        const int silent = int(ScriptedServer::ConnectReply::Silent);
        const int accept = int(ScriptedServer::ConnectReply::Accept);
        QTest::newRow("no open packet") << false << QString() << accept;
        // Valid JSON, but without pingInterval and pingTimeout, so the client could not tell how
        // long to wait for a ping.
        QTest::newRow("malformed open packet") << true << R"(0{"sid":"x"})" << accept;
        QTest::newRow("no CONNECT reply") << true << QString() << silent;
    }
    void abandonsAnAttemptThatGetsNowhere() {
        QFETCH(bool, open);
        QFETCH(QString, openFrame);
        QFETCH(int, connectReply);
        server->script.open = open;
        server->script.openFrame = openFrame;
        server->script.connectReply = ScriptedServer::ConnectReply(connectReply);
        SocketIoOptions options = fastOptions();
        // Each attempt that gets nowhere costs this long, so it is kept short; the test needs two
        // of them to run out.
        options.connectTimeout = 300ms;
        start(options);
        // A third connection means that the first two attempts were given up. The count may
        // already be higher when it is looked at, hence >=.
        QTRY_VERIFY_WITH_TIMEOUT(server->connectionCount() >= 3, waitMs);
        QVERIFY(!client->isConnected());
        // Only one attempt at a time: the abandoned ones are closed.
        QTRY_VERIFY_WITH_TIMEOUT(!server->isOpen(0) && !server->isOpen(1), waitMs);

        // Back to the defaults, under which the server answers normally. An attempt already under
        // way may still run out, so the wait covers a later one as well.
        server->script = {};
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
    }

    // Refused or ended by the server, the client tries nothing more on its own, but keeps
    // what it was asked to send until it is told to try again.
    void refusedConnectHaltsUntilAskedAgain() {
        // Set before start(), because the very first CONNECT is to be refused.
        server->script.connectReply = ScriptedServer::ConnectReply::Refuse;
        start();
        QSignalSpy connectError(client.get(), &SocketIoClient::connectError);
        QSignalSpy halted(client.get(), &SocketIoClient::halted);
        QSignalSpy reconnecting(client.get(), &SocketIoClient::reconnecting);
        // Emitted before there is a connection, so it waits in the queue and must survive the
        // refusal.
        client->emitEvent("b", 1);
        QTRY_COMPARE_WITH_TIMEOUT(connectError.count(), 1, waitMs);
        // The signal hands on the object from the server's CONNECT_ERROR packet as a QJsonValue.
        QCOMPARE(connectError.at(0).value(0).value<QJsonValue>(),
                 QJsonObject({{"message", "refused"}}));
        QCOMPARE(halted.count(), 1);
        QVERIFY(client->isHalted());
        // Queued while halted: it must neither get lost nor start an attempt.
        client->emitEvent("b", 2);
        // Lets more time pass than the longest backoff, so a retry that had been scheduled after
        // all would show up in the counts below.
        passLongestBackoff(fastOptions());
        QVERIFY(!client->isConnected());
        QCOMPARE(reconnecting.count(), 0);
        QCOMPARE(server->connectionCount(), 1);
        // Neither event was written to the refused connection.
        QCOMPARE(server->received(0), QStringList{connectFromClient});
        QTRY_VERIFY_WITH_TIMEOUT(!server->isOpen(0), waitMs);

        server->script.connectReply = ScriptedServer::ConnectReply::Accept;
        client->reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        // The attempt made by reconnect() is announced like an automatic one. It is the first such
        // signal here, since the initial connection does not emit it.
        QCOMPARE(reconnecting.count(), 1);
        // Both events follow the CONNECT in the order they were emitted, the one from before the
        // refusal first.
        QTRY_COMPARE_WITH_TIMEOUT(server->received(1),
                                  (QStringList{connectFromClient, R"(42["b",1])", R"(42["b",2])"}),
                                  waitMs);
        QVERIFY(!client->isHalted());
    }

    void serverDisconnectHaltsUntilAskedAgain() {
        start();
        QSignalSpy disconnected(client.get(), &SocketIoClient::disconnected);
        QSignalSpy halted(client.get(), &SocketIoClient::halted);
        QSignalSpy reconnecting(client.get(), &SocketIoClient::reconnecting);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        client->reconnect();                          // connected: nothing to do
        server->send(0, QStringLiteral("41/admin,")); // another namespace: not ours
        // Frames are handled in order, so once this event arrives the frame for the other
        // namespace has been dealt with, and the connection has outlived it.
        server->send(0, QStringLiteral(R"(42["a","still here"])"));
        QTRY_COMPARE_WITH_TIMEOUT(calls, QStringList{R"(a "still here")"}, waitMs);
        // A DISCONNECT packet for the default namespace. Unlike a lost transport it halts the
        // client, although both emit disconnected.
        server->send(0, QStringLiteral("41"));
        QTRY_COMPARE_WITH_TIMEOUT(halted.count(), 1, waitMs);
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!client->isConnected());
        // Kept in the queue while halted; it is expected on connection 1 further down.
        client->emitEvent("b", 3);
        passLongestBackoff(fastOptions());
        QCOMPARE(reconnecting.count(), 0);
        QCOMPARE(server->connectionCount(), 1);

        client->reconnect();
        client->reconnect(); // one attempt, however often it is asked
        QTRY_COMPARE_WITH_TIMEOUT(server->received(1),
                                  (QStringList{connectFromClient, R"(42["b",3])"}), waitMs);
        QCOMPARE(reconnecting.count(), 1);
        QCOMPARE(server->connectionCount(), 2);
    }

    // Connection-state recovery as the standard client does it: the session named in the
    // CONNECT reply and the offset of the last event received go into the next CONNECT; the
    // events the server replays, which come before its reply, are handled first.
    void recoversTheSessionOfTheLastConnection() {
        // With the server silent, the test writes the CONNECT replies itself and so chooses the
        // session and the offsets.
        server->script.connectReply = ScriptedServer::ConnectReply::Silent;
        start();
        QSignalSpy connected(client.get(), &SocketIoClient::connected);
        QTRY_COMPARE_WITH_TIMEOUT(server->received(0), QStringList{connectFromClient}, waitMs);
        server->send(0, QStringLiteral(R"(40{"sid":"s1","pid":"p1"})"));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
        QVERIFY(!client->isRecovered());
        // In a session with a pid, the last text argument is the offset. The client remembers it,
        // and the handler gets the first argument alone: 1 here, {"x":2} next.
        server->send(0, QStringLiteral(R"(42["a",1,"o1"])"));
        server->send(0, QStringLiteral(R"(42["a",{"x":2},"o2"])"));
        server->send(0, QStringLiteral(R"(42["b","o3"])")); // no payload, only the offset
        QTRY_COMPARE_WITH_TIMEOUT(calls, (QStringList{"a 1", R"(a {"x":2})", "b undefined"}),
                                  waitMs);

        // Back with the session and the last offset; the replayed event comes first, then
        // what was queued meanwhile.
        server->abort(0);
        // Wait until the client has noticed the loss; an event emitted earlier could be written
        // into the dead connection instead of the queue.
        QTRY_VERIFY_WITH_TIMEOUT(!client->isConnected(), waitMs);
        client->emitEvent("b", "queued");
        // QJsonObject keeps its keys sorted, so offset and pid come before token. The offset is
        // o3, from the event that had no payload.
        const QString recovering =
            QStringLiteral(R"(40{"offset":"o3","pid":"p1","token":"s3cret-token"})");
        // The queued event must not follow yet: the server has not replied to this CONNECT.
        QTRY_COMPARE_WITH_TIMEOUT(server->received(1), QStringList{recovering}, waitMs);
        calls.clear();
        // Replaces the handler from start() with one that also notes whether the client counts as
        // connected at the moment of the call.
        client->on("a", [&](const QJsonValue &arg) {
            calls.append(describe("a", arg) + (client->isConnected() ? " connected" : ""));
        });
        server->send(1, QStringLiteral(R"(42["a","missed","o4"])"));
        server->send(1, QStringLiteral(R"(40{"sid":"s1","pid":"p1"})"));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, waitMs);
        QVERIFY(client->isRecovered());
        // The event arrived before the reply, yet its handler saw a connected client: it was held
        // back until the reply and then delivered.
        QCOMPARE(calls, QStringList{R"(a "missed" connected)"});
        QTRY_COMPARE_WITH_TIMEOUT(server->received(1),
                                  (QStringList{recovering, R"(42["b","queued"])"}), waitMs);

        // The server kept no session this time: a new one, and its offsets start anew.
        server->abort(1);
        // The replayed event moved the offset on from o3 to o4, just as a live one does.
        QTRY_COMPARE_WITH_TIMEOUT(
            server->received(2),
            QStringList{QStringLiteral(R"(40{"offset":"o4","pid":"p1","token":"s3cret-token"})")},
            waitMs);
        // Another pid than the one asked for, so this is a new session and not a recovered one.
        server->send(2, QStringLiteral(R"(40{"sid":"s2","pid":"p2"})"));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 3, waitMs);
        QVERIFY(!client->isRecovered());
        server->abort(2);
        // The offset o4 belonged to p1 and would mean nothing in p2, so the CONNECT names the new
        // pid without an offset.
        QTRY_COMPARE_WITH_TIMEOUT(
            server->received(3),
            QStringList{QStringLiteral(R"(40{"pid":"p2","token":"s3cret-token"})")}, waitMs);

        // A server without recovery: no session, and a last text argument is a payload.
        server->send(3, QStringLiteral(R"(40{"sid":"s3"})"));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 4, waitMs);
        calls.clear();
        server->send(3, QStringLiteral(R"(42["b","text",2])"));
        // With a pid in the reply this text would have been taken for an offset, as "o3" was
        // above; without one it is the payload.
        server->send(3, QStringLiteral(R"(42["b","only"])"));
        QTRY_COMPARE_WITH_TIMEOUT(calls, (QStringList{R"(b "text")", R"(b "only")"}), waitMs);
        server->abort(3);
        // Neither pid nor offset is left over from the earlier sessions, so the client sends the
        // plain CONNECT again.
        QTRY_COMPARE_WITH_TIMEOUT(server->received(4), QStringList{connectFromClient}, waitMs);
    }

    // Events before the CONNECT reply of a connection that never gets one are not handled.
    void earlyEventsOfAFailedAttemptAreDropped() {
        server->script.connectReply = ScriptedServer::ConnectReply::Silent;
        start();
        QTRY_COMPARE_WITH_TIMEOUT(server->received(0), QStringList{connectFromClient}, waitMs);
        server->send(0, QStringLiteral(R"(42["a","early"])"));
        server->abort(0);
        QTRY_COMPARE_WITH_TIMEOUT(server->received(1), QStringList{connectFromClient}, waitMs);
        server->send(1, QStringLiteral(R"(40{"sid":"s"})"));
        server->send(1, QStringLiteral(R"(42["b","after"])"));
        // The list holds "after" alone, so the early event was neither delivered at once nor
        // carried over to the next connection.
        QTRY_COMPARE_WITH_TIMEOUT(calls, QStringList{R"(b "after")"}, waitMs);
    }

    void framesFromTheServer_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QStringList>("expected");
        // A row for a text frame. Without a third argument the frame is expected to reach no
        // handler at all.
        const auto row = [](const char *name, const QString &frame, QStringList expected = {}) {
            QTest::newRow(name) << frame << false << expected;
        };
        // The expected text has n before x because QJsonObject sorts its keys, whatever their
        // order in the frame.
        row("nested payload", R"(42["a",{"x":[1,{"y":null,"z":"ğ"}],"n":-2.5}])",
            {R"(a {"n":-2.5,"x":[1,{"y":null,"z":"ğ"}]})"});
        row("array payload", R"(42["b",["ali","veli"]])", {R"(b ["ali","veli"])"});
        row("no payload", R"(42["a"])", {"a undefined"});
        row("null payload", R"(42["a",null])", {"a null"});
        row("extra arguments: the first only", R"(42["a",1,2,3])", {"a 1"});
        // The 7 after 42 is an acknowledgement id. It must not be mistaken for part of the
        // payload.
        row("acknowledgement asked: delivered, not answered", R"(427["a","x"])", {R"(a "x")"});
        row("event without handler", R"(42["c",1])");
        // Dropped without effect.
        row("empty frame", "");
        row("text", "hello");
        row("unknown engine type", R"(9["a",1])");
        row("engine message without packet", "4");
        row("event without name", "42");
        row("truncated event", R"(42["a",{"x":)");
        row("event object", R"(42{"a":1})");
        row("event empty array", "42[]");
        row("numeric event name", "42[1,2]");
        row("reserved event name", R"(42["connect",{}])");
        row("other namespace", R"(42/admin,["a",1])");
        // A binary event announces its attachments in the header, here 451- for one. The handler
        // must not be given the placeholder object.
        row("binary event", R"(451-["a",{"_placeholder":true,"num":0}])");
        row("acknowledgement", R"(43["a",1])");
        row("noop", "6");
        row("upgrade", "5");
        row("pong", "3");
        // If the client took over these times, it would wait 2 ms for a ping and lose the
        // connection before the test ended.
        row("second open packet", R"(0{"sid":"z","pingInterval":1,"pingTimeout":1})");
        row("second CONNECT", R"(40{"sid":"again"})");
        row("late CONNECT_ERROR", R"(44{"message":"late"})");
        // The frame starts with half of a surrogate pair, which has no valid form in UTF-8.
        row("invalid UTF-16", QString(QChar(0xD800)) + QStringLiteral("42[\"a\",1]"));
        // The same text would be a valid event in a text frame, so the kind of frame alone decides
        // that it is dropped.
        QTest::newRow("binary frame") << R"(42["a",1])" << true << QStringList();
    }
    void framesFromTheServer() {
        QFETCH(QString, frame);
        QFETCH(bool, binary);
        QFETCH(QStringList, expected);
        start();
        QSignalSpy connected(client.get(), &SocketIoClient::connected);
        QSignalSpy connectError(client.get(), &SocketIoClient::connectError);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        if (binary)
            server->sendBinary(0, frame.toUtf8());
        else
            server->send(0, frame);
        // A marker sent behind the frame under test. Frames are handled in order, so its arrival
        // proves the other one is done with, and rows that expect nothing need no fixed wait.
        server->send(0, QStringLiteral(R"(42["b","end"])"));
        expected.append(R"(b "end")");
        // Waiting for the number of calls alone lets wrong contents fail at once in the next line
        // instead of after the full timeout.
        QTRY_COMPARE_WITH_TIMEOUT(calls.size(), expected.size(), waitMs);
        QCOMPARE(calls, expected);
        QVERIFY(client->isConnected());
        // A second CONNECT or a late CONNECT_ERROR must not emit the signals again, nor may a bad
        // frame cost the connection.
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connectError.count(), 0);
        QCOMPARE(server->connectionCount(), 1);
    }

    void oneHandlerPerEvent() {
        start();
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        QStringList log;
        client->on(
            "a", [&](const QJsonValue &v) { log.append(QStringLiteral("first ") + v.toString()); });
        // Takes the place of "first" before an event has arrived, so that one is not called at
        // all.
        client->on("a", [&](const QJsonValue &v) {
            log.append(QStringLiteral("second ") + v.toString());
            // A handler may replace itself; the next event goes to the new one.
            client->on("a", [&](const QJsonValue &w) {
                log.append(QStringLiteral("third ") + w.toString());
            });
        });
        server->send(0, QStringLiteral(R"(42["a","1"])"));
        server->send(0, QStringLiteral(R"(42["a","2"])"));
        QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList{"second 1", "third 2"}), waitMs);
        // The handler for "a" from start() was replaced as well, otherwise it would have left
        // entries here.
        QVERIFY(calls.isEmpty());
    }

    void emitsAreQueuedInOrderUntilConnected() {
        // Holding back the reply leaves time to emit both before the CONNECT is sent and between
        // CONNECT and reply.
        server->script.connectReply = ScriptedServer::ConnectReply::Silent;
        start();
        QSignalSpy connected(client.get(), &SocketIoClient::connected);
        client->emitEvent("send_message", QJsonObject{{"channel", "ch:1"}, {"message", "m1"}});
        // A default QJsonValue is null, and it is written out as an explicit null argument, not
        // left away.
        client->emitEvent("leave_voice", QJsonValue());
        QTRY_COMPARE_WITH_TIMEOUT(server->received(0), QStringList{connectFromClient}, waitMs);
        // The transport is open by now but the CONNECT is unanswered, so this event has to wait
        // too.
        client->emitEvent("send_message", QJsonObject{{"channel", "ch:1"}, {"message", "m2"}});
        server->send(0, QStringLiteral(R"(40{"sid":"late"})"));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
        // Emitted when connected; it must not overtake the three that were queued.
        client->emitEvent("b", 4);
        const QStringList first{
            connectFromClient, R"(42["send_message",{"channel":"ch:1","message":"m1"}])",
            R"(42["leave_voice",null])", R"(42["send_message",{"channel":"ch:1","message":"m2"}])",
            R"(42["b",4])"};
        QTRY_COMPARE_WITH_TIMEOUT(server->received(0), first, waitMs);

        // While the service is away, emits wait for the next connection.
        server->script.connectReply = ScriptedServer::ConnectReply::Accept;
        const quint16 port = server->port();
        server->close();
        QTRY_VERIFY_WITH_TIMEOUT(!client->isConnected(), waitMs);
        // Emitted after the client has noticed the loss, so these go to the queue and not into the
        // closed connection.
        client->emitEvent("b", 5);
        client->emitEvent("b", 6);
        QVERIFY(server->listen(port));
        const QStringList second{connectFromClient, R"(42["b",5])", R"(42["b",6])"};
        // The server's records and numbering go on across close() and listen(): the new connection
        // is 1, and 0 can still be read below to show that nothing was sent twice.
        QTRY_COMPARE_WITH_TIMEOUT(server->received(1), second, waitMs);
        QCOMPARE(server->received(0), first);
    }

    void disconnectClosesAndStops() {
        start();
        QSignalSpy disconnected(client.get(), &SocketIoClient::disconnected);
        QSignalSpy reconnecting(client.get(), &SocketIoClient::reconnecting);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        client->disconnect();
        // A second call changes nothing: one disconnected signal and one "41" are expected. The
        // signal is already counted below without running the event loop.
        client->disconnect();
        QVERIFY(!client->isConnected());
        QCOMPARE(disconnected.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!server->isOpen(0), waitMs);
        // The client says goodbye with a DISCONNECT packet before it closes the transport.
        QCOMPARE(server->received(0), (QStringList{connectFromClient, "41"}));
        // After disconnect() an emit neither opens a connection nor writes to the old one, which
        // still has its two frames at the end.
        client->emitEvent("b", 1);
        passLongestBackoff(fastOptions());
        QCOMPARE(reconnecting.count(), 0);
        QCOMPARE(server->connectionCount(), 1);
        QCOMPARE(server->received(0).size(), 2);
    }

    void disconnectWhileReconnectingStops() {
        start();
        QSignalSpy reconnecting(client.get(), &SocketIoClient::reconnecting);
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        server->close();
        QTRY_VERIFY_WITH_TIMEOUT(reconnecting.count() >= 2, waitMs);
        // The server is still away, so an attempt is pending or under way here, and disconnect()
        // has to cancel it.
        client->disconnect();
        // Read after the call, so the comparison below covers just what happens once the client
        // was told to stop.
        const qsizetype attempts = reconnecting.count();
        passLongestBackoff(fastOptions());
        QCOMPARE(reconnecting.count(), attempts);
    }

    void handlerMayStopOrDeleteTheClient_data() {
        QTest::addColumn<bool>("deleteClient");
        QTest::newRow("disconnect from a handler") << false;
        QTest::newRow("delete from a handler") << true;
    }
    void handlerMayStopOrDeleteTheClient() {
        QFETCH(bool, deleteClient);
        start();
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), waitMs);
        int seen = 0;
        // Runs inside a call made by the client. With deleteClient the object is gone when this
        // returns, so the client must not touch its own members after calling a handler.
        client->on("a", [&](const QJsonValue &) {
            ++seen;
            if (deleteClient)
                client.reset();
            else
                client->disconnect();
        });
        // Sent back to back, so the later frames may already have arrived while the first handler
        // runs; they must still be dropped.
        server->send(0, QStringLiteral(R"(42["a",1])"));
        server->send(0, QStringLiteral(R"(42["a",2])"));
        server->send(0, QStringLiteral(R"(42["b",3])"));
        QTRY_COMPARE_WITH_TIMEOUT(seen, 1, waitMs);
        // Deleting the client has to close the connection just as disconnect() does.
        QTRY_VERIFY_WITH_TIMEOUT(!server->isOpen(0), waitMs);
        passLongestBackoff(fastOptions());
        // Checked again after the wait, since a frame delivered late or a new connection would
        // show up only then.
        QCOMPARE(seen, 1);
        QVERIFY(calls.isEmpty());
        QCOMPARE(server->connectionCount(), 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the output of moc has to be included after it.
TAVRI_TEST_GUILESS_MAIN(SocketIoClientTest)
#include "socket_io_client_test.moc"
