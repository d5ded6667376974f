/*
 * Runs whole workspaces against one live service process that all the tests share. Each test makes
 * its own users through ServiceUsers, opens a Workspace per window and then acts on its state,
 * while the service's answers and events come back through the Qt event loop, so nearly every
 * result is polled with a time limit. The service is started once in initTestCase; the outage test
 * kills it and starts it again on the same port and database, which leaves it usable for the test
 * that follows.
 */
#include "memory_storage.h"
#include "reference_service.h"
#include "service_users.h"
#include "session/realtime/socket_io_client.h"
#include "workspace/home_screen_state.h"

#include "backoff_barrier.h"
#include "test_skip.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

// The workspace against the real reference service: start-up, live messages, presence,
// list notices and the send queue across an outage.
class HomeScreenServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Members are destroyed in reverse order, so the service object goes before the temporary
    // directory that holds its database file.
    ReferenceService service;
    ServiceUsers users{service};
    using User = ServiceUser;

    // A booted workspace of one user, reconnecting quickly.
    struct Workspace {
        // Declared before state, which is given a pointer to it, so the storage outlives the
        // state.
        MemoryStorage storage;
        HomeScreenState state;
        QStringList steps;
        Workspace(const QUrl &url, const QString &token, const QString &username) {
            storage.values = {{"token", token}, {"username", username}, {"isAdmin", "false"}};
            state.setStorage(&storage);
            state.setServiceUrl(url);
            state.setRealtimeOptions(fastRealtimeOptions());
            // Connected before start(), so that no boot step can be missed.
            QObject::connect(&state, &HomeScreenState::bootStep, &state,
                             [this](const QString &step) { steps << step; });
            state.start();
        }
        // The socket is null until the boot reaches its connect step, hence the check before it is
        // used.
        bool connected() const { return state.socket() && state.socket()->isConnected(); }
    };
    // Boots a window for the user and runs the event loop until its socket is connected, for at
    // most 15 seconds. On a timeout the failure is recorded, but the workspace is still returned
    // and the calling test goes on; a caller that must stop there checks currentTestFailed().
    std::unique_ptr<Workspace> open(const User &u) {
        auto w = std::make_unique<Workspace>(service.url(), u.token, u.name);
        if (!QTest::qWaitFor([&] { return w->connected(); }, 15000))
            QTest::qFail(qPrintable(u.name + QStringLiteral("'s workspace did not connect")),
                         __FILE__, __LINE__);
        return w;
    }
    static QStringList messageTexts(HomeScreenState &state) {
        QStringList texts;
        for (int i = 0; i < state.conversation()->messages()->count(); ++i)
            texts << state.conversation()->messages()->at(i).value("message").toString();
        return texts;
    }

private slots:
    void initTestCase() {
        const QString why = ReferenceService::unavailableReason();
        if (!why.isEmpty())
            TAVRI_SKIP(why);
        // The outage test passes this same file again, so the users and friendships made before
        // the kill are still there after the restart.
        QVERIFY(service.start(0, dir.filePath("service.sqlite")));
    }

    void bootLoadsInOrderThenConnects() {
        const User ali = users.make("ali"), veli = users.make("veli");
        QVERIFY(users.befriend(ali, veli));
        const QString channel = service.createTextChannel(ali.token);
        QVERIFY(!channel.isEmpty());
        auto w = open(ali);
        // The messages step is reported even though no conversation is open yet.
        QCOMPARE(w->steps, QStringList({"settings", "friends", "servers", "messages", "connect"}));
        QCOMPARE(w->state.username(), ali.name);
        QCOMPARE(w->state.friends()->records().size(), 1);
        QCOMPARE(w->state.friends()->records()[0].toObject()["username"].toString(), veli.name);
        QCOMPARE(w->state.servers()->records().size(), 1);
        QVERIFY(w->state.conversation()->channel().isNull());
    }

    void liveMessagesOnlyInTheActiveConversation() {
        const User ali = users.make("ali"), veli = users.make("veli");
        QVERIFY(users.befriend(ali, veli));
        const QString channel = service.createTextChannel(ali.token);
        auto w = open(ali);
        auto v = open(veli);
        // Both conversations are loaded before anything is sent.
        QSignalSpy wLoaded(w->state.conversation()->messages(), &QAbstractItemModel::modelReset);
        // Both spies exist before either conversation is opened, so a reset cannot slip by before
        // the wait below.
        QSignalSpy vLoaded(v->state.conversation()->messages(), &QAbstractItemModel::modelReset);
        w->state.conversation()->_openDm(veli.name);
        v->state.conversation()->_openDm(ali.name);
        QTRY_VERIFY_WITH_TIMEOUT(wLoaded.size() > 0 && vLoaded.size() > 0, 10000);

        // The blanks around the text are trimmed on sending: the other side receives "selam ali".
        v->state.conversation()->setComposerText("  selam ali  ");
        v->state.conversation()->_send();
        QCOMPARE(v->state.conversation()->composerText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(messageTexts(w->state), QStringList({"selam ali"}), 10000);
        // The sender sees it only when the service sends it back.
        QTRY_COMPARE_WITH_TIMEOUT(messageTexts(v->state), QStringList({"selam ali"}), 10000);

        // A message in another of ali's conversations changes nothing on screen.
        w->state.socket()->emitEvent("send_message",
                                     QJsonObject{{"channel", channel}, {"message", "başka"}});
        // This goes out after the channel message on the same socket. Once "dm" is shown, the
        // earlier message has had its chance to appear, so its absence from the list means
        // something.
        w->state.conversation()->setComposerText("dm");
        w->state.conversation()->_send();
        QTRY_COMPARE_WITH_TIMEOUT(messageTexts(w->state), QStringList({"selam ali", "dm"}), 10000);
    }

    // A message the service refuses (here one over its length limit, which the composer
    // would not let through) is reported as a failure toast with the service's own text.
    void refusedMessageShowsAFailureToast() {
        const User ali = users.make("ali");
        const QString channel = service.createTextChannel(ali.token);
        auto w = open(ali);
        // Emitted on the socket directly, past the composer, with 4001 characters: one more than
        // the limit named in the toast.
        w->state.socket()->emitEvent(
            "send_message", QJsonObject{{"channel", channel}, {"message", QString(4001, u'a')}});
        QTRY_VERIFY_WITH_TIMEOUT(w->state.toasts()->showing(), 10000);
        QCOMPARE(w->state.toasts()->text(),
                 QStringLiteral("Mesaj boş olamaz ve en fazla 4000 karakter olabilir"));
        QVERIFY(!w->state.toasts()->ok());
    }

    // One user clears a channel while a second window of theirs still shows it; the messages
    // sent after the clear reach both, even those equal in text to a cleared one.
    void messagesAfterAClearReachEveryViewer() {
        const User ali = users.make("ali");
        const auto server = service.post("/servers", {{"name", "Oda"}}, ali.token);
        QVERIFY(server);
        const QString serverId = QString::number(server->value("id").toInteger());
        const auto channel = service.post(QStringLiteral("/servers/%1/channels").arg(serverId),
                                          {{"name", "genel"}}, ali.token);
        QVERIFY(channel);
        auto clearer = open(ali);
        // A failure inside open() does not leave this function, so it is checked here before the
        // window is used.
        QVERIFY(!QTest::currentTestFailed());
        auto watcher = open(ali);
        QVERIFY(!QTest::currentTestFailed());
        for (Workspace *w : {clearer.get(), watcher.get()}) {
            QSignalSpy loaded(w->state.conversation()->messages(), &QAbstractItemModel::modelReset);
            // The service's own reply to the creation is passed on as the channel record, so its
            // id and name are the real ones.
            w->state.conversation()->_openServerChannel(serverId, *channel);
            QVERIFY(loaded.wait(10000));
        }
        const auto send = [&](const char *text) {
            clearer->state.conversation()->setComposerText(QString::fromUtf8(text));
            clearer->state.conversation()->_send();
        };
        send("bir");
        send("iki");
        // Waiting for the watcher proves that the service has handled both messages before the
        // clear is requested; otherwise one could arrive after it and survive.
        QTRY_COMPARE_WITH_TIMEOUT(messageTexts(watcher->state), QStringList({"bir", "iki"}), 10000);

        QSignalSpy reloaded(clearer->state.conversation()->messages(),
                            &QAbstractItemModel::modelReset);
        QCoro::waitFor(clearer->state.actions()->_clearChannelMessages(
            serverId, QString::number(channel->value("id").toInteger())));
        // The clearing window has reloaded its history exactly once by the time the operation
        // ends.
        QCOMPARE(reloaded.size(), 1);
        QCOMPARE(messageTexts(clearer->state), QStringList());

        send("bir");
        send("üç");
        QTRY_COMPARE_WITH_TIMEOUT(messageTexts(clearer->state), QStringList({"bir", "üç"}), 10000);
        // The watcher keeps the two cleared rows and adds the new ones below. The second "bir"
        // must not be taken for a repeat of the first, so four rows are expected.
        QTRY_COMPARE_WITH_TIMEOUT(messageTexts(watcher->state),
                                  QStringList({"bir", "iki", "bir", "üç"}), 10000);
    }

    void presenceFollowsExactNames() {
        const User ali = users.make("ali"), veli = users.make("veli");
        QVERIFY(users.befriend(ali, veli));
        auto w = open(ali);
        QCOMPARE(w->state.friends()->onlineCount(), 0);
        {
            // The inner scope is veli's time online: leaving it destroys the window and drops its
            // connection.
            auto v = open(veli);
            QTRY_COMPARE_WITH_TIMEOUT(w->state.friends()->onlineCount(), 1, 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->state.friends()->onlineCount(), 0, 10000);
        // Another letter case is another name.
        w->state.friends()->onOnlineUsers(QJsonArray{veli.name.toUpper()});
        QCOMPARE(w->state.friends()->onlineCount(), 0);
        // A payload of the wrong shape changes nothing.
        w->state.friends()->onOnlineUsers(QJsonArray{veli.name});
        // One entry that is not a string rejects the whole list, and so does a value that is not
        // an array; the count stays at the 1 set by the valid list before them.
        w->state.friends()->onOnlineUsers(QJsonArray{veli.name, 5});
        w->state.friends()->onOnlineUsers(QJsonValue("x"));
        QCOMPARE(w->state.friends()->onlineCount(), 1);
    }

    void listNoticesReloadTheirList() {
        const User ali = users.make("ali"), can = users.make("can");
        auto w = open(ali);
        // The request is made over HTTP by a user with no window open, so ali's list can change
        // only through the notice.
        QVERIFY(service.post("/friends/request", {{"username", ali.name}}, can.token));
        QTRY_COMPARE_WITH_TIMEOUT(w->state.friends()->incoming(), QStringList({can.name}), 10000);
        QVERIFY(service.post("/servers", {{"name", "Yeni"}}, ali.token));
        QTRY_COMPARE_WITH_TIMEOUT(w->state.servers()->records().size(), 1, 10000);
    }

    void messagesSentWhileDownArriveInOrder() {
        const User ali = users.make("ali"), veli = users.make("veli");
        QVERIFY(users.befriend(ali, veli));
        auto w = open(ali);
        w->state.conversation()->_openDm(veli.name);
        // Read before the kill, because the restarted service must listen where the workspace
        // keeps trying to reconnect.
        const quint16 port = service.port();
        service.kill();
        // The messages must be sent after the loss has been noticed, so that they wait in the
        // queue instead of going out on a dying connection.
        QTRY_VERIFY_WITH_TIMEOUT(!w->state.socket()->isConnected(), 10000);
        MessageListModel *messages = w->state.conversation()->messages();
        for (const char *text : {"bir", "iki", "üç"}) {
            w->state.conversation()->setComposerText(QString::fromUtf8(text));
            w->state.conversation()->_send();
            QCOMPARE(w->state.conversation()->composerText(), QString()); // cleared at once
        }
        // Shown as waiting until the service sends them back.
        QCOMPARE(messageTexts(w->state), QStringList({"bir", "iki", "üç"}));
        for (int row = 0; row < 3; ++row)
            QVERIFY(messages->isPending(row));
        QVERIFY(service.start(port, dir.filePath("service.sqlite")));
        // Three sent rows out of three in all: each waiting row became the sent one, with no
        // second copy added when the service returned it.
        QTRY_COMPARE_WITH_TIMEOUT(messages->sentCount(), 3, 20000);
        QCOMPARE(messages->count(), 3);
        QCOMPARE(messageTexts(w->state), QStringList({"bir", "iki", "üç"}));
    }

    // A token the service does not take (never did, or no longer does) ends the session:
    // nothing is retried with it, and it is removed from secure storage.
    void refusedTokenEndsTheSession() {
        const User ali = users.make("ali");
        // Built directly, since open() would wait for a connection that never comes. The boot
        // needs the event loop to make its requests, so the handlers attached below are still in
        // time for the socket.
        Workspace w(service.url(), "yanlis-anahtar", ali.name);
        // Watch the connection from the moment it is made.
        int refused = 0, retried = 0;
        connect(&w.state, &HomeScreenState::realtimeChanged, this, [&] {
            connect(w.state.socket(), &SocketIoClient::connectError, this, [&] { ++refused; });
            connect(w.state.socket(), &SocketIoClient::reconnecting, this, [&] { ++retried; });
        });
        QSignalSpy ended(&w.state, &HomeScreenState::sessionEnded);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(refused, 1);
        // Everything stored for the session is gone, the username and the admin flag as well as
        // the token.
        QVERIFY(w.storage.values.isEmpty());
        // Waits out the longest reconnection delay; checked any sooner, a count of zero retries
        // would prove nothing.
        passLongestBackoff(fastRealtimeOptions());
        QCOMPARE(retried, 0);
        QVERIFY(!w.state.socket()->isConnected());
        // The boot ran through to its last step, so it was the realtime connection that met the
        // refusal.
        QCOMPARE(w.steps.last(), "connect");
    }
};

TAVRI_TEST_GUILESS_MAIN(HomeScreenServiceTest)
#include "home_screen_service_test.moc"
