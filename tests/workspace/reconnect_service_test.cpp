#include "app_harness.h"
#include "memory_storage.h"
#include "reference_service.h"
#include "service_users.h"
#include "session/login_screen_state.h"
#include "session/realtime/socket_io_client.h"
#include "workspace/home_screen_state.h"

#include "test_skip.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

// The workspace across outages of the reference service: frozen for a while (its sockets
// stay open and silent), restarted (its realtime sessions gone), and refusing the session.
// Nothing the service holds is missing from the lists afterwards, nothing typed meanwhile is
// lost, and a session the service no longer takes ends on the login page.
class ReconnectServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    ReferenceService service;
    ServiceUsers users{service};
    using User = ServiceUser;
    QString db() const { return dir.filePath("service.sqlite"); }

    struct Workspace {
        MemoryStorage storage;
        HomeScreenState state;
        Workspace(const QUrl &url, const QString &token, const QString &username) {
            storage.values = {{"token", token}, {"username", username}, {"isAdmin", "false"}};
            state.setStorage(&storage);
            state.setServiceUrl(url);
            state.setRealtimeOptions(fastRealtimeOptions());
            state.start();
        }
        bool connected() const { return state.socket() && state.socket()->isConnected(); }
        Conversation *conversation() { return state.conversation(); }
        void type(const QString &text) {
            conversation()->setComposerText(text);
            conversation()->_send();
        }
        // The service's messages shown, and those waiting to be sent, by their text.
        QStringList texts(bool pending = false) {
            QStringList texts;
            MessageListModel *messages = conversation()->messages();
            for (int i = 0; i < messages->count(); ++i)
                if (messages->isPending(i) == pending)
                    texts << messages->at(i).value("message").toString();
            return texts;
        }
    };
    std::unique_ptr<Workspace> open(const User &u) {
        auto w = std::make_unique<Workspace>(service.url(), u.token, u.name);
        if (!QTest::qWaitFor([&] { return w->connected(); }, 15000))
            QTest::qFail(qPrintable(u.name + QStringLiteral("'s workspace did not connect")),
                         __FILE__, __LINE__);
        return w;
    }
    static bool openDm(Workspace &w, const QString &peer) {
        w.conversation()->_openDm(peer);
        return QTest::qWaitFor([&] { return w.conversation()->history() == Conversation::Loaded; },
                               15000);
    }

private slots:
    void initTestCase() {
        const QString why = ReferenceService::unavailableReason();
        if (!why.isEmpty())
            TAVRI_SKIP(why);
        QVERIFY(dir.isValid());
        // A short heartbeat: a frozen service is noticed within two seconds.
        service.setEnvironment("TAVRI_PING_INTERVAL_MS", "1000");
        service.setEnvironment("TAVRI_PING_TIMEOUT_MS", "1000");
        QVERIFY(service.start(0, db()));
    }
    // A test that failed half-way leaves the service running for the next.
    void cleanup() {
        service.thaw();
        if (!service.running())
            QVERIFY(service.start(0, db()));
    }

    // Five messages typed while the service hangs: the first goes into the connection the
    // client still takes for live, the others wait for the next one. Both sides end up with
    // all five, in order, once each.
    void frozenServiceLosesNoMessage() {
        const User ali = users.make("ali"), veli = users.make("veli");
        QVERIFY(users.befriend(ali, veli));
        auto a = open(ali);
        auto v = open(veli);
        QVERIFY(openDm(*a, veli.name));
        QVERIFY(openDm(*v, ali.name));
        QSignalSpy lost(a->state.connection(), &ConnectionWatch::lostChanged);

        QVERIFY(service.freeze());
        a->type("bir");
        QCOMPARE(a->texts(true), QStringList()); // sent as far as the client knows
        QTRY_VERIFY_WITH_TIMEOUT(!a->connected(), 20000);
        QVERIFY(a->state.connection()->lost());
        for (const char *text : {"iki", "üç", "dört", "beş"})
            a->type(QString::fromUtf8(text));
        QCOMPARE(a->conversation()->composerText(), QString());
        QCOMPARE(a->texts(true), (QStringList{"iki", "üç", "dört", "beş"}));
        QVERIFY(service.thaw());

        const QStringList all{"bir", "iki", "üç", "dört", "beş"};
        QTRY_COMPARE_WITH_TIMEOUT(a->texts(), all, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(v->texts(), all, 20000);
        QCOMPARE(a->texts(true), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(!a->state.connection()->lost(), 20000);
        QVERIFY(lost.count() >= 2);
        // And what the service holds is what they show.
        auto later = open(veli);
        QVERIFY(openDm(*later, ali.name));
        QCOMPARE(later->texts(), all);
    }

    // A restarted service keeps no realtime session: what happened while the client was
    // away (a server invitation, a friend request, a direct message) is loaded again, and
    // the rows shown stay where they were.
    void restartedServiceIsCaughtUpWith() {
        const User ali = users.make("ali"), veli = users.make("veli"), can = users.make("can");
        QVERIFY(users.befriend(ali, veli));
        QVERIFY(service.post("/servers", {{"name", "Sonradan"}}, veli.token));
        auto a = open(ali);
        QVERIFY(openDm(*a, veli.name));
        {
            SocketIoClient sender(service.url(), QJsonObject{{"token", veli.token}});
            sender.emitEvent("send_message", QJsonObject{{"channel", a->conversation()->channel()},
                                                         {"message", "önce"}});
            QTRY_COMPARE_WITH_TIMEOUT(a->texts(), QStringList{"önce"}, 15000);
        }
        QCOMPARE(a->state.servers()->records().size(), 0);
        QAbstractItemModel *messages = a->conversation()->messages();
        QSignalSpy reset(messages, &QAbstractItemModel::modelReset);
        QSignalSpy removed(messages, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(messages, &QAbstractItemModel::rowsInserted);

        const quint16 port = service.port();
        service.kill();
        QTRY_VERIFY_WITH_TIMEOUT(a->state.connection()->lost(), 15000);
        {
            // Meanwhile, through another process of the service on the same data.
            ReferenceService meanwhile;
            meanwhile.setAdminKey(service.adminKey());
            QVERIFY(meanwhile.start(0, db()));
            const auto created = meanwhile.post("/servers", {{"name", "Davet"}}, veli.token);
            QVERIFY(created);
            const QString serverId = QString::number(created->value("id").toInteger());
            QVERIFY(meanwhile.post("/servers/" + serverId + "/invite", {{"username", ali.name}},
                                   veli.token));
            QVERIFY(meanwhile.post("/friends/request", {{"username", ali.name}}, can.token));
            SocketIoClient sender(meanwhile.url(), QJsonObject{{"token", veli.token}});
            QStringList echoed;
            sender.on("new_message",
                      [&](const QJsonValue &m) { echoed << m["message"].toString(); });
            sender.emitEvent("send_message", QJsonObject{{"channel", a->conversation()->channel()},
                                                         {"message", "sen yokken"}});
            QTRY_COMPARE_WITH_TIMEOUT(echoed, QStringList{"sen yokken"}, 15000);
        }
        QVERIFY(!a->connected());
        QVERIFY(service.start(port, db()));

        QTRY_COMPARE_WITH_TIMEOUT(a->texts(), (QStringList{"önce", "sen yokken"}), 20000);
        QVERIFY(a->connected());
        QVERIFY(!a->state.socket()->isRecovered());
        QTRY_COMPARE_WITH_TIMEOUT(a->state.friends()->incoming(), QStringList{can.name}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(a->state.servers()->records().size(), 1, 20000);
        QCOMPARE(a->state.servers()->records()[0].toObject()["name"].toString(), "Davet");
        QVERIFY(!a->state.connection()->lost());
        // Added after the row shown, which stayed.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    }

    // Through the application: the banner while the connection is down, and when the
    // service ends the session (the account is deleted), the login page saying so.
    void endedSessionShowsTheLoginPage() {
        const User ali = users.make("ali");
        AppHarness app(service.url());
        app.storage.values = {{"token", ali.token}, {"username", ali.name}, {"isAdmin", "false"}};
        app.navigator()->replace(QStringLiteral("HomeScreen"));
        HomeScreenState *state = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                state = app.find<HomeScreenState>(QStringLiteral("homeState"));
                return state && state->socket() && state->socket()->isConnected();
            },
            15000));
        QQuickItem *banner = app.item(QStringLiteral("connectionBanner"));
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());

        QVERIFY(service.freeze());
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 20000);
        QCOMPARE(banner->height(), 28.0);
        QCOMPARE(app.find<QObject>(QStringLiteral("connectionBannerText"))->property("text"),
                 "Bağlantı koptu, yeniden bağlanılıyor…");
        QObject *notice = app.find<QObject>(QStringLiteral("connectionNotice"));
        QCOMPARE(notice->property("text"), "Bağlantı koptu, yeniden bağlanılıyor…");
        QVERIFY(service.thaw());
        QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 20000);
        QCOMPARE(banner->height(), 0.0);

        QSignalSpy ended(state, &HomeScreenState::sessionEnded);
        service.deleteUser(ali.name);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentPage(), QStringLiteral("LoginScreen"), 20000);
        QCOMPARE(ended.count(), 1);
        QVERIFY(app.storage.values.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(app.find<QObject>(QStringLiteral("errorText"))->property("text"),
                                  LoginScreenState::sessionEndedText(), 10000);
    }
};

TAVRI_TEST_MAIN(ReconnectServiceTest)
#include "reconnect_service_test.moc"
