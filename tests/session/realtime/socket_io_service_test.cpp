// The realtime client against the reference service (Node, socket.io 4) started as a child
// process: authentication, presence and chat delivery, refusal, the send queue across a
// service restart, recovery after the service hung, and the service ending a connection.

#include "reference_service.h"
#include "session/realtime/socket_io_client.h"

#include "backoff_barrier.h"
#include "test_skip.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace realtime;
using namespace std::chrono_literals;

namespace {

// Checks the client against a real service process, where tokens, channels and friendships come
// from the service. init() starts a service for a test and cleanup() ends it; the tests create
// users and channels through it, connect clients with the tokens they get back, and compare what
// the handlers collected. Two tests start the service again with settings of their own, to keep
// its data across a kill or to shorten its ping times.
constexpr int waitMs = 30000;

// Used where a test has to sit through the backoff or reconnect; the same values go to
// passLongestBackoff(), so its wait fits the client.
SocketIoOptions fastOptions() {
    SocketIoOptions options;
    options.reconnectionDelay = 50ms;
    options.reconnectionDelayMax = 250ms;
    return options;
}

QJsonObject authFor(const QString &token) {
    return {{"token", token}};
}

} // namespace

class SocketIoServiceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ReferenceService> service;

private slots:
    // Asked once before the first test: where the service cannot run, the class is skipped with
    // the reason instead of failing.
    void initTestCase() {
        const QString reason = ReferenceService::unavailableReason();
        if (!reason.isEmpty())
            TAVRI_SKIP(reason);
    }
    // A service per test lets them use the same user names without meeting each other's data.
    void init() {
        service = std::make_unique<ReferenceService>();
        QVERIFY(service->start());
    }
    void cleanup() { service.reset(); }

    void presenceArrivesOnConnectAndOnChange() {
        const QString ali = service->createUser("ali");
        const QString veli = service->createUser("veli");
        QVERIFY(!ali.isEmpty() && !veli.isEmpty());
        // The request comes from ali and is accepted with veli's token; after that each shows up
        // in the other's presence list.
        QVERIFY(service->post("/friends/request", {{"username", "veli"}}, ali));
        QVERIFY(service->post("/friends/accept", {{"username", "ali"}}, veli));

        SocketIoClient aliClient(service->url(), authFor(ali));
        QList<QJsonValue> seen;
        aliClient.on("online_users", [&](const QJsonValue &v) { seen.append(v); });
        // One event whose payload is an array: the user's own name is in the list, even with no
        // friend online.
        QTRY_COMPARE_WITH_TIMEOUT(seen, QList<QJsonValue>{QJsonArray{"ali"}}, waitMs);

        // A friend coming online reaches the already connected client.
        SocketIoClient veliClient(service->url(), authFor(veli));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, waitMs);
        QCOMPARE(seen.last(), QJsonArray({"ali", "veli"}));
        // Going offline must reach the friend as well, as a third list that is back to ali alone.
        veliClient.disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, waitMs);
        QCOMPARE(seen.last(), QJsonArray{"ali"});
    }

    void messagesComeBackToEveryParticipant() {
        const QString token = service->createUser("ali");
        const QString channel = service->createTextChannel(token);
        QVERIFY(!channel.isEmpty());

        // Emitted at once: waits in the queue for the first connection.
        SocketIoClient sender(service->url(), authFor(token));
        sender.emitEvent("send_message", QJsonObject{{"channel", channel}, {"message", "ilk"}});
        QList<QJsonObject> atSender;
        // Registered after the emit and still in time, because nothing is sent or received until
        // the event loop runs.
        sender.on("new_message", [&](const QJsonValue &v) { atSender.append(v.toObject()); });

        // The sender gets its own message back, so this one arrival covers the queue, the service
        // and the delivery.
        QTRY_COMPARE_WITH_TIMEOUT(atSender.size(), 1, waitMs);
        QVERIFY(sender.isConnected());

        // A second connection of the same user gets what the first one sends.
        SocketIoClient other(service->url(), authFor(token));
        QStringList replaced;
        QList<QJsonObject> atOther;
        other.on("new_message", [&](const QJsonValue &v) { replaced.append(v.toString()); });
        // Takes the place of the handler registered just above; replaced has to stay empty to the
        // end.
        other.on("new_message", [&](const QJsonValue &v) { atOther.append(v.toObject()); });
        // Without this wait the message could go out before the second client is connected, and
        // would miss it.
        QTRY_VERIFY_WITH_TIMEOUT(other.isConnected(), waitMs);

        // Quotes, letters outside ASCII and an emoji, which takes two UTF-16 units, must come
        // through JSON escaping and UTF-8 unchanged.
        sender.emitEvent("send_message",
                         QJsonObject{{"channel", channel}, {"message", "Şu \"tırnak\" 😀"}});
        QTRY_COMPARE_WITH_TIMEOUT(atSender.size(), 2, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(atOther.size(), 1, waitMs);
        // Index 1 at the sender, because index 0 is the first message, sent before the other
        // client existed.
        for (const QJsonObject &m : {atSender.at(1), atOther.at(0)}) {
            QCOMPARE(m.value(u"channel").toString(), channel);
            QCOMPARE(m.value(u"username").toString(), "ali");
            QCOMPARE(m.value(u"message").toString(), "Şu \"tırnak\" 😀");
        }
        QCOMPARE(atSender.at(0).value(u"message").toString(), "ilk");
        QVERIFY(replaced.isEmpty());
    }

    void refusedTokenStaysSilent() {
        SocketIoClient client(service->url(), authFor("not-a-token"), fastOptions());
        QSignalSpy connectError(&client, &SocketIoClient::connectError);
        QSignalSpy reconnecting(&client, &SocketIoClient::reconnecting);
        QSignalSpy connected(&client, &SocketIoClient::connected);
        int events = 0;
        client.on("online_users", [&](const QJsonValue &) { ++events; });
        // Queued before the refusal; it must not make the client try again.
        client.emitEvent("send_message", QJsonObject{{"channel", "ch:1"}, {"message", "x"}});
        QTRY_COMPARE_WITH_TIMEOUT(connectError.count(), 1, waitMs);
        // The text comes from the service and passes through the client unchanged.
        QCOMPARE(connectError.at(0).value(0).value<QJsonValue>().toObject().value(u"message"),
                 "Oturum geçersiz, lütfen tekrar giriş yap");
        // Any retry would fall within this time, so the zero counts below mean that the client has
        // given up on its own attempts.
        passLongestBackoff(fastOptions());
        QCOMPARE(reconnecting.count(), 0);
        QCOMPARE(connected.count(), 0);
        QCOMPARE(events, 0);
        QVERIFY(!client.isConnected());
    }

    void emitsWhileTheServiceIsDownArriveInOrderAfterItsReturn() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString db = dir.filePath("tavri.db");
        // init() has already started the service; it is started again with a database file, so
        // that user, token and channel outlive the kill.
        QVERIFY(service->start(0, db));
        // Kept for the restart, as the client goes on trying the address it was built with.
        const quint16 port = service->port();
        const QString token = service->createUser("ali");
        const QString channel = service->createTextChannel(token);
        QVERIFY(!channel.isEmpty());

        SocketIoClient client(service->url(), authFor(token), fastOptions());
        QSignalSpy reconnecting(&client, &SocketIoClient::reconnecting);
        QStringList texts;
        client.on("new_message",
                  [&](const QJsonValue &v) { texts.append(v[u"message"].toString()); });
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), waitMs);
        client.emitEvent("send_message", QJsonObject{{"channel", channel}, {"message", "önce"}});
        QTRY_COMPARE_WITH_TIMEOUT(texts, QStringList{"önce"}, waitMs);

        service->kill();
        // Emitting before the client has noticed the loss could write into the dead connection,
        // and the message would be lost instead of queued.
        QTRY_VERIFY_WITH_TIMEOUT(!client.isConnected(), waitMs);
        for (const char *text : {"bir", "iki", "üç", "dört"})
            client.emitEvent("send_message", QJsonObject{{"channel", channel},
                                                         {"message", QString::fromUtf8(text)}});
        QTRY_VERIFY_WITH_TIMEOUT(reconnecting.count() >= 2, waitMs); // it keeps trying
        QVERIFY(service->start(port, db));
        // Comparing the whole list shows that the four arrived once each, in the order they were
        // emitted.
        QTRY_COMPARE_WITH_TIMEOUT(texts, (QStringList{"önce", "bir", "iki", "üç", "dört"}), waitMs);
        QVERIFY(client.isConnected());
    }

    // A service that hangs for a while: the client gives up on the silent connection, and on
    // coming back resumes its session, so the service replays what it sent meanwhile: here
    // the echo of a message written into the connection just before it went silent.
    void frozenServiceReplaysWhatWasMissed() {
        // The environment is read when the process starts, so it is set before the second start().
        // With 500 ms each, the client gives up after about a second of silence.
        service->setEnvironment("TAVRI_PING_INTERVAL_MS", "500");
        service->setEnvironment("TAVRI_PING_TIMEOUT_MS", "500");
        QVERIFY(service->start());
        const QString token = service->createUser("ali");
        const QString channel = service->createTextChannel(token);
        QVERIFY(!channel.isEmpty());
        SocketIoClient client(service->url(), authFor(token), fastOptions());
        QSignalSpy disconnected(&client, &SocketIoClient::disconnected);
        QSignalSpy connected(&client, &SocketIoClient::connected);
        QStringList texts;
        client.on("new_message",
                  [&](const QJsonValue &v) { texts.append(v[u"message"].toString()); });
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), waitMs);
        client.emitEvent("send_message", QJsonObject{{"channel", channel}, {"message", "önce"}});
        QTRY_COMPARE_WITH_TIMEOUT(texts, QStringList{"önce"}, waitMs);
        // A first connection has no earlier session to resume.
        QVERIFY(!client.isRecovered());

        // A loaded machine may drop the connection on its own now and then; the one dropped
        // here is the one after the freeze.
        const qsizetype before = disconnected.count(), connects = connected.count();
        QVERIFY(service->freeze());
        // The client does not know of the freeze yet, so this goes straight into the connection
        // and not into the queue. The service finds it there after the thaw.
        client.emitEvent("send_message",
                         QJsonObject{{"channel", channel}, {"message", "donmuşken"}});
        QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() > before, waitMs);
        // By now the client has seen the loss, so this one waits in the queue for the next
        // connection.
        client.emitEvent("send_message",
                         QJsonObject{{"channel", channel}, {"message", "kopukken"}});
        QVERIFY(service->thaw());
        // The echo of the middle message comes by replay, as its connection was gone; the last
        // message is sent from the queue after the session is back, which gives this order.
        QTRY_COMPARE_WITH_TIMEOUT(texts, (QStringList{"önce", "donmuşken", "kopukken"}), waitMs);
        QVERIFY(connected.count() > connects);
        QVERIFY(client.isRecovered());
    }

    void accountRemovalEndsTheConnectionForGood() {
        const QString token = service->createUser("ali");
        SocketIoClient client(service->url(), authFor(token), fastOptions());
        QSignalSpy disconnected(&client, &SocketIoClient::disconnected);
        QSignalSpy reconnecting(&client, &SocketIoClient::reconnecting);
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), waitMs);
        service->deleteUser("ali");
        // The service ends the connection itself. Had the client taken that for a lost transport,
        // it would have begun to reconnect within the wait below.
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, waitMs);
        passLongestBackoff(fastOptions());
        QCOMPARE(reconnecting.count(), 0);
        QVERIFY(!client.isConnected());
    }
};

// The output of moc is included below because the Q_OBJECT class is defined in this .cpp.
TAVRI_TEST_GUILESS_MAIN(SocketIoServiceTest)
#include "socket_io_service_test.moc"
