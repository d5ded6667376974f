/*
 * Runs a SocketIoClient and a ConnectionWatch against servers inside the test process:
 * ScriptedServer takes the realtime connection and StubHttpServer answers the REST check. One test
 * refuses the first connection and follows the halt to its outcome, either a refused session or a
 * second connection. The other lets the connection come up, cuts it and follows the lost state
 * until it is back. Both observe the objects through signals, so the spies and handlers are
 * connected before the event they wait for is provoked.
 */
#include "scripted_server.h"
#include "session/realtime/socket_io_client.h"
#include "session/service_client.h"
#include "stub_http_server.h"
#include "workspace/connection_watch.h"

#include "test_skip.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// What follows a refusal of the realtime connection: the token is checked over REST; the
// session ends when the service answers 401, and the connection tries again otherwise, with
// what was queued kept.
class ConnectionWatchTest : public QObject {
    Q_OBJECT

    static realtime::SocketIoOptions fastOptions() {
        realtime::SocketIoOptions fast;
        // Short delays let a retry happen well inside the 10-second waits below.
        fast.reconnectionDelay = 20ms;
        fast.reconnectionDelayMax = 100ms;
        return fast;
    }

private slots:
    void refusalIsCheckedWithTheService_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<bool>("ends");
        QTest::newRow("token refused: the session ends") << 401 << true << true;
        QTest::newRow("token taken: tries again") << 200 << true << false;
        QTest::newRow("service error: tries again") << 500 << true << false;
        // The 0 is never sent: with `reached` false no reply is queued, and the service is given a
        // URL other than the stub's.
        QTest::newRow("service unreachable: tries again") << 0 << false << false;
    }
    void refusalIsCheckedWithTheService() {
        QFETCH(int, status);
        QFETCH(bool, reached);
        QFETCH(bool, ends);
        StubHttpServer rest;
        if (reached)
            rest.enqueue(status, "{}");
        ServiceClient service(reached ? rest.url() : QUrl("http://127.0.0.1:9"));
        service.setToken("tok");
        ScriptedServer realtime;
        QVERIFY(realtime.listen());
        realtime.script.connectReply = ScriptedServer::ConnectReply::Refuse;
        SocketIoClient socket(realtime.baseUrl(), QJsonObject{{"token", "tok"}}, fastOptions());
        // Emitted before the connection is up, so it can only arrive if the client keeps it
        // through the refusal and the retry.
        socket.emitEvent("send_message", QJsonObject{{"channel", "ch:1"}, {"message", "kalsın"}});
        ConnectionWatch watch(service, nullptr);
        watch.watch(&socket);
        QSignalSpy refused(&watch, &ConnectionWatch::sessionRefused);
        QSignalSpy reconnecting(&socket, &SocketIoClient::reconnecting);
        // Refused once: the next attempt, whenever it comes, is accepted.
        QSignalSpy halted(&socket, &SocketIoClient::halted);
        connect(&socket, &SocketIoClient::halted, this,
                [&] { realtime.script.connectReply = ScriptedServer::ConnectReply::Accept; });
        QTRY_COMPARE_WITH_TIMEOUT(halted.count(), 1, 10000);
        if (ends) {
            QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 10000);
            QCOMPARE(rest.requests.size(), 1);
            QCOMPARE(rest.requests[0].path, "/settings");
            QCOMPARE(rest.requests[0].headers.value("authorization"), "Bearer tok");
            // By now the realtime server would accept, so a retry made in spite of the 401 would
            // not be hidden by a second refusal.
            QCOMPARE(reconnecting.count(), 0);
            QVERIFY(socket.isHalted());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(socket.isConnected(), 10000);
            QCOMPARE(refused.count(), 0);
            QCOMPARE(reconnecting.count(), 1);
            // Connections count from 0: the refused one is 0 and the retry is 1. The queued event
            // is the second message there, after one other.
            QTRY_COMPARE_WITH_TIMEOUT(realtime.received(1).size(), 2, 10000);
            QCOMPARE(realtime.received(1).at(1),
                     R"(42["send_message",{"channel":"ch:1","message":"kalsın"}])");
        }
        // Refused before it was ever up: the banner has nothing to say yet.
        QVERIFY(!watch.lost());
    }

    void lostOnlyOnceItWasUp() {
        ScriptedServer realtime;
        QVERIFY(realtime.listen());
        ServiceClient service(QUrl("http://127.0.0.1:9"));
        SocketIoClient socket(realtime.baseUrl(), QJsonObject{{"token", "tok"}}, fastOptions());
        ConnectionWatch watch(service, nullptr);
        watch.watch(&socket);
        QSignalSpy catchUp(&watch, &ConnectionWatch::catchUpNeeded);
        QTRY_VERIFY_WITH_TIMEOUT(socket.isConnected(), 10000);
        QVERIFY(!watch.lost());
        QList<bool> seen;
        // Connected only after the first connection is up, so the list holds just the changes that
        // follow the cut: lost, then back.
        connect(&watch, &ConnectionWatch::lostChanged, this, [&] { seen << watch.lost(); });
        realtime.abort(0);
        QTRY_COMPARE_WITH_TIMEOUT(seen, (QList<bool>{true, false}), 10000);
        QVERIFY(socket.isConnected());
        // Back without its session: what it missed is to be loaded again; not on the first.
        QCOMPARE(catchUp.count(), 1);
    }
};

TAVRI_TEST_GUILESS_MAIN(ConnectionWatchTest)
#include "connection_watch_test.moc"
