// Desktop notifications of new messages, end to end: the reference service delivers the
// messages, the workspace decides, the application's notifier shows them on a scripted
// notification service, and a click on one comes back to the workspace.
#include "app/app_services.h"
#include "memory_storage.h"
#include "notification_daemon.h"
#include "platform/quick_window_facility.h"
#include "reference_service.h"
#include "session/channel_keys.h"
#include "session/realtime/socket_io_client.h"
#include "session/records.h"
#include "test_skip.h"
#include "workspace/home_screen_state.h"
#include "workspace/messages/message_notifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Where the user's window is when a message comes.
enum class Place { Hidden, Minimised, Behind, Front };
Q_DECLARE_METATYPE(Place)

namespace {
struct User {
    QString name;
    QString token;
};

realtime::SocketIoOptions fastOptions() {
    realtime::SocketIoOptions fast;
    fast.reconnectionDelay = 50ms;
    fast.reconnectionDelayMax = 300ms;
    return fast;
}

// A workspace as the application makes one: its window (on the offscreen platform) behind
// the window facility that carries the application's notifier, and the process's settings.
// Another window stands for another application that can take the focus.
struct Desk {
    QWindow window;
    QWindow otherApplication;
    QuickWindowFacility facility;
    MemoryStorage storage;
    AppServices services;
    std::unique_ptr<HomeScreenState> state;

    Desk(const QUrl &url, const User &user)
        : services(&storage, &facility, nullptr, {url, {}, {}}) {
        window.resize(640, 480);
        otherApplication.resize(320, 240);
        facility.attach(&window);
        storage.values = {
            {u"token"_s, user.token}, {u"username"_s, user.name}, {u"isAdmin"_s, u"false"_s}};
        state = std::make_unique<HomeScreenState>();
        state->setStorage(&storage);
        state->setServiceUrl(url);
        state->setSettings(services.settings());
        state->setWindow(&facility);
        state->setRealtimeOptions(fastOptions());
        state->start();
    }
    bool connected() const { return state && state->socket() && state->socket()->isConnected(); }

    bool put(Place place) {
        switch (place) {
        case Place::Hidden:
            window.hide();
            break;
        case Place::Minimised:
            window.show();
            window.setWindowStates(Qt::WindowMinimized);
            break;
        case Place::Behind:
            window.show();
            otherApplication.show();
            otherApplication.requestActivate();
            if (!QTest::qWaitForWindowActive(&otherApplication))
                return false;
            break;
        case Place::Front:
            window.show();
            window.requestActivate();
            return QTest::qWaitFor([&] { return facility.isForeground(); });
        }
        return !facility.isForeground();
    }

    QStringList messageTexts() const {
        QStringList texts;
        MessageListModel *messages = state->conversation()->messages();
        for (int i = 0; i < messages->count(); ++i)
            texts << messages->at(i).value(u"message"_s).toString();
        return texts;
    }
};

// A user who only sends: a workspace without a window.
struct Sender {
    MemoryStorage storage;
    HomeScreenState state;
    Sender(const QUrl &url, const User &user) {
        storage.values = {
            {u"token"_s, user.token}, {u"username"_s, user.name}, {u"isAdmin"_s, u"false"_s}};
        state.setStorage(&storage);
        state.setServiceUrl(url);
        state.setRealtimeOptions(fastOptions());
        state.start();
    }
    bool connected() const { return state.socket() && state.socket()->isConnected(); }
    void send(const QString &channel, const QString &text) {
        state.socket()->emitEvent(u"send_message"_s,
                                  QJsonObject{{u"channel"_s, channel}, {u"message"_s, text}});
    }
};
} // namespace

class MessageNotificationTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    ReferenceService service;
    NotificationDaemon daemon;
    int nextUser = 0;

    User user(const QString &prefix) {
        const QString name = u"%1%2"_s.arg(prefix).arg(++nextUser);
        return {name, service.createUser(name)};
    }
    bool befriend(const User &a, const User &b) {
        return service.post(u"/friends/request"_s, {{u"username"_s, b.name}}, a.token) &&
               service.post(u"/friends/accept"_s, {{u"username"_s, a.name}}, b.token);
    }
    // A server of `owner` with the text channel "genel" and `member` in it: the server's id
    // and the channel's record.
    std::optional<std::pair<QString, QJsonObject>> sharedChannel(const User &owner,
                                                                 const User &member) {
        const auto server = service.post(u"/servers"_s, {{u"name"_s, u"Oda"_s}}, owner.token);
        if (!server)
            return std::nullopt;
        const QString id = asId(server->value(u"id"_s));
        const auto channel =
            service.post(u"/servers/%1/channels"_s.arg(id), {{u"name"_s, u"genel"_s}}, owner.token);
        if (!channel || !service.post(u"/servers/%1/invite"_s.arg(id),
                                      {{u"username"_s, member.name}}, owner.token))
            return std::nullopt;
        return std::pair{id, *channel};
    }
    template <typename T> std::unique_ptr<T> open(const User &u) {
        auto made = std::make_unique<T>(service.url(), u);
        if (!QTest::qWaitFor([&] { return made->connected(); }, 15000))
            return nullptr;
        return made;
    }

private slots:
    void initTestCase() {
        QString why = NotificationDaemon::unavailableReason();
        if (why.isEmpty())
            why = ReferenceService::unavailableReason();
        if (!why.isEmpty())
            TAVRI_SKIP(why);
        QVERIFY(service.start(0, dir.filePath(u"service.sqlite"_s)));
        QVERIFY(daemon.start());
    }

    // A message of someone else while the window is away is announced with its author (and
    // channel) and the start of its text, as plain text; a click brings the window to the
    // front and opens the conversation.
    void backgroundMessageIsAnnouncedAndOpensOnClick_data() {
        QTest::addColumn<bool>("inChannel");
        QTest::addColumn<Place>("place");
        QTest::newRow("direct, window hidden") << false << Place::Hidden;
        QTest::newRow("channel, window behind another") << true << Place::Behind;
        QTest::newRow("direct, window minimised") << false << Place::Minimised;
    }
    void backgroundMessageIsAnnouncedAndOpensOnClick() {
        QFETCH(bool, inChannel);
        QFETCH(Place, place);
        const User ali = user(u"ali"_s), veli = user(u"veli"_s);
        QVERIFY(befriend(ali, veli));
        const auto shared = sharedChannel(ali, veli);
        QVERIFY(shared);
        const QString channelKey = textChannelKey(shared->second.value(u"id"_s));
        const QString key = inChannel ? channelKey : dmChannelName(ali.name, veli.name);
        auto desk = open<Desk>(ali);
        QVERIFY(desk);
        auto sender = open<Sender>(veli);
        QVERIFY(sender);
        QVERIFY(desk->put(place));

        qsizetype at = daemon.records().size();
        sender->send(key, u"<b>Selam</b> & merhaba\n\n"_s + QString(150, u'x'));
        const auto shown = daemon.next(u"Notify"_s, at);
        QVERIFY(shown);
        QCOMPARE(shown->value(u"summary"_s).toString(),
                 inChannel ? veli.name + u" · #genel"_s : veli.name);
        QCOMPARE(shown->value(u"body"_s).toString(),
                 u"&lt;b&gt;Selam&lt;/b&gt; &amp; merhaba "_s + QString(97, u'x') + u"…"_s);
        QVERIFY(desk->state->conversation()->channel().isNull());

        daemon.invoke(uint(shown->value(u"id"_s).toInteger()));
        QTRY_COMPARE_WITH_TIMEOUT(desk->state->conversation()->channel(), key, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(desk->facility.isForeground(), 10000);
        if (inChannel) {
            QCOMPARE(desk->state->conversation()->serverId(), shared->first);
            QCOMPARE(asId(QJsonValue::fromVariant(
                         desk->state->servers()->selected().toMap().value(u"id"_s))),
                     shared->first);
        } else {
            QCOMPARE(desk->state->conversation()->dmUser(), veli.name);
        }
    }

    // No notification for the user's own message, with the switch off, or while the window
    // is in front. Each silent message is seen in the open conversation before the next
    // message, which is announced: the first notification after the case is that one.
    void silentCases_data() {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<Place>("place");
        QTest::newRow("own message") << true << false << Place::Hidden;
        QTest::newRow("switched off") << false << true << Place::Hidden;
        QTest::newRow("window in front") << false << false << Place::Front;
    }
    void silentCases() {
        QFETCH(bool, own);
        QFETCH(bool, switchedOff);
        QFETCH(Place, place);
        const User ali = user(u"ali"_s), veli = user(u"veli"_s);
        QVERIFY(befriend(ali, veli));
        const QString key = dmChannelName(ali.name, veli.name);
        auto desk = open<Desk>(ali);
        QVERIFY(desk);
        auto sender = open<Sender>(veli);
        QVERIFY(sender);
        QSignalSpy loaded(desk->state->conversation()->messages(), &QAbstractItemModel::modelReset);
        desk->state->conversation()->_openDm(veli.name);
        QVERIFY(loaded.wait(10000));

        QVERIFY(desk->put(place));
        desk->services.settings()->loadNotificationsEnabled(!switchedOff);
        qsizetype at = daemon.records().size();
        if (own) {
            desk->state->conversation()->setComposerText(u"sessiz"_s);
            desk->state->conversation()->_send();
        } else {
            sender->send(key, u"sessiz"_s);
        }
        QTRY_COMPARE_WITH_TIMEOUT(desk->messageTexts(), QStringList{u"sessiz"_s}, 10000);

        desk->services.settings()->loadNotificationsEnabled(true);
        QVERIFY(desk->put(Place::Hidden));
        sender->send(key, u"duyulan"_s);
        const auto shown = daemon.next(u"Notify"_s, at);
        QVERIFY(shown);
        QCOMPARE(shown->value(u"body"_s).toString(), u"duyulan"_s);
    }

    // One notification per conversation: the next message of a conversation takes the
    // place of its notification. The workspace's notifications close when it ends.
    void oneNotificationPerConversationClosedAtTheEnd() {
        const User ali = user(u"ali"_s), veli = user(u"veli"_s);
        QVERIFY(befriend(ali, veli));
        const auto shared = sharedChannel(ali, veli);
        QVERIFY(shared);
        const QString channelKey = textChannelKey(shared->second.value(u"id"_s));
        const QString dmKey = dmChannelName(ali.name, veli.name);
        auto desk = open<Desk>(ali);
        QVERIFY(desk);
        auto sender = open<Sender>(veli);
        QVERIFY(sender);
        QVERIFY(desk->put(Place::Hidden));

        qsizetype at = daemon.records().size();
        sender->send(dmKey, u"bir"_s);
        sender->send(channelKey, u"iki"_s);
        sender->send(dmKey, u"üç"_s);
        const auto first = daemon.next(u"Notify"_s, at);
        const auto second = daemon.next(u"Notify"_s, at);
        const auto third = daemon.next(u"Notify"_s, at);
        QVERIFY(first && second && third);
        QCOMPARE(second->value(u"replaces_id"_s).toInteger(), 0);
        QCOMPARE(third->value(u"replaces_id"_s).toInteger(), first->value(u"id"_s).toInteger());
        QCOMPARE(third->value(u"body"_s).toString(), u"üç"_s);

        // The workspace ends (a logout); the application and its notifier go on.
        desk->state.reset();
        QList<qint64> closedIds;
        for (int i = 0; i < 2; ++i) {
            const auto closeCall = daemon.next(u"CloseNotification"_s, at);
            QVERIFY(closeCall);
            closedIds << closeCall->value(u"id"_s).toInteger();
        }
        std::sort(closedIds.begin(), closedIds.end());
        QCOMPARE(closedIds, QList<qint64>({first->value(u"id"_s).toInteger(),
                                           second->value(u"id"_s).toInteger()}));
    }

    // The body is the start of the text on one line, cut at a character boundary.
    void bodyIsTheStartOnOneLine_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("body");
        QTest::newRow("short") << u"selam"_s << u"selam"_s;
        QTest::newRow("lines and tabs") << u"  bir\r\n\tiki  \n\n üç "_s << u"bir iki üç"_s;
        QTest::newRow("exactly the limit") << QString(120, u'a') << QString(120, u'a');
        QTest::newRow("one over") << QString(121, u'a') << QString(120, u'a') + u"…"_s;
        QTest::newRow("space at the cut")
            << QString(119, u'a') + u"  b"_s << QString(119, u'a') + u"…"_s;
        // An emoji of two UTF-16 units across the limit is not split.
        QTest::newRow("emoji at the cut")
            << QString(119, u'a') + u"😀b"_s << QString(119, u'a') + u"…"_s;
        // Nor a letter with its combining accent.
        QTest::newRow("accent at the cut")
            << QString(119, u'a') + u"e\u0301b"_s << QString(119, u'a') + u"…"_s;
    }
    void bodyIsTheStartOnOneLine() {
        QFETCH(QString, message);
        QFETCH(QString, body);
        QCOMPARE(MessageNotifier::bodyOf(message), body);
    }
};

TAVRI_TEST_MAIN(MessageNotificationTest)
#include "message_notification_test.moc"
