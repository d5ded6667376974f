// Opening a conversation from a message notification while its history is slow, fails or
// races an earlier open: the real workspace and its views against a scripted service whose
// replies are held back and let go in a chosen order. A conversation that has messages is
// never shown as empty.
#include "workspace_fixture.h"

#include "platform/notifier.h"
#include "platform/window_facility.h"
#include "settings/user_settings.h"
#include "workspace/messages/message_notifier.h"

#include <QTest>
#include <memory>

namespace {
// The user's window is behind another application: messages of others are announced. Every
// move on it completes at once.
class AwayWindow final : public WindowFacility {
public:
    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> setPreventClose(bool) override { co_return; }
    bool preventClose() const override { return false; }
    QCoro::Task<> close() override { co_return; }
    QCoro::Task<> hide() override { co_return; }
    QCoro::Task<> minimize() override { co_return; }
    QCoro::Task<> show() override { co_return; }
    QCoro::Task<> focus() override { co_return; }
    bool isForeground() const override { return false; }
};

// A desktop whose notifications stay on screen until the user clicks one.
class ClickableNotifier final : public Notifier {
public:
    void notify(const QString &, const QString &, const QString &cookie) override {
        cookies.append(cookie);
    }
    void close(const QString &) override {}
    void clickLatest() { emit activated(cookies.last()); }
    QStringList cookies;
};

const QString dmKey = QStringLiteral("dm:ali|veli");

QJsonObject fromVeli(int id) {
    return {{"id", id},
            {"channel", dmKey},
            {"username", "veli"},
            {"message", QStringLiteral("mesaj %1").arg(id)},
            {"timestamp", QStringLiteral("2024-05-01T10:%1:00Z").arg(id, 2, 10, QLatin1Char('0'))}};
}

QByteArray historyUpTo(int last) {
    QJsonArray history;
    for (int id = 1; id <= last; ++id)
        history.append(fromVeli(id));
    return WorkspaceFixture::json(history);
}

QStringList textsUpTo(int last) {
    QStringList texts;
    for (int id = 1; id <= last; ++id)
        texts << QStringLiteral("mesaj %1").arg(id);
    return texts;
}

StubHttpServer::Reply held(QByteArray body) {
    return {200, std::move(body), "application/json", true};
}
} // namespace

class ConversationOpenTest : public QObject {
    Q_OBJECT

    // ali's workspace with the friend veli, and the notifications of new messages as the
    // workspace makes them, on a window that is away.
    struct Desk {
        WorkspaceFixture w;
        AwayWindow window;
        ClickableNotifier desktop;
        UserSettings settings;
        std::unique_ptr<MessageNotifier> notifier;

        bool open() {
            const QJsonObject veli{{"username", "veli"}, {"online", true}};
            if (!w.open(QStringLiteral("ali"), friendsReply({veli}), QJsonArray{}))
                return false;
            window.setNotifier(&desktop);
            settings.loadNotificationsEnabled(true);
            notifier = std::make_unique<MessageNotifier>(*w.state->conversation(),
                                                         *w.state->servers(), nullptr);
            notifier->setWindow(&window);
            notifier->setSettings(&settings);
            notifier->setUsername(QStringLiteral("ali"));
            return true;
        }
        Conversation &conversation() const { return *w.state->conversation(); }
        // veli writes: the "new_message" event reaches the conversation and the notifier.
        void veliWrites(int id) {
            const QJsonObject record = fromVeli(id);
            conversation().onNewMessage(record);
            notifier->onNewMessage(record);
        }
        QStringList texts() const {
            QStringList out;
            MessageListModel *messages = conversation().messages();
            for (int i = 0; i < messages->count(); ++i)
                out << messages->at(i).value(QStringLiteral("message")).toString();
            return out;
        }
        int historyRequests() const {
            int count = 0;
            for (const auto &r : w.stub.requests)
                count += QUrl::fromPercentEncoding(r.path) == "/channels/" + dmKey + "/messages";
            return count;
        }
        // The next reply after the first `sent` has been sent and taken in by the workspace:
        // two round trips through the service after it, and the reader thread idle.
        bool nextReplyTakenIn(int sent) {
            return QTest::qWaitFor([&] { return w.stub.repliesSent > sent; }, 10000) &&
                   w.barrier() && w.barrier() &&
                   QTest::qWaitFor([&] { return !conversation().readingHistory(); }, 10000);
        }
        bool shown(const QString &name) const {
            QQuickItem *item = w.item(name);
            return item && item->isVisible();
        }
    };

private slots:
    // Until the history of the conversation opened from the notification is in, the view
    // says it is coming, never that the conversation is empty.
    void viewWaitsForTheHistory() {
        Desk d;
        QVERIFY(d.open());
        for (int id = 1; id <= 5; ++id)
            d.veliWrites(id);
        QCOMPARE(d.desktop.cookies.size(), 5);
        d.w.stub.enqueue(held(historyUpTo(5)));
        d.desktop.clickLatest();
        QTRY_COMPARE(d.w.stub.heldCount(), 1);
        QCOMPARE(d.conversation().channel(), dmKey);
        QCOMPARE(d.conversation().dmUser(), QStringLiteral("veli"));
        d.w.settle();
        QVERIFY(!d.shown("emptyConversation"));
        QVERIFY(d.shown("historyLoading"));
        QCOMPARE(d.w.textOf(d.w.item("historyLoading")), QStringLiteral("Mesajlar yükleniyor…"));

        d.w.stub.releaseHeld();
        QTRY_COMPARE(d.texts(), textsUpTo(5));
        QTRY_VERIFY(d.shown("messageList"));
        QVERIFY(!d.shown("historyLoading"));
        QVERIFY(!d.shown("emptyConversation"));
    }

    // ali looked into the conversation while it was empty and left before the service
    // answered; veli then wrote five messages, and ali opens it again from the notification.
    // Whatever order the two replies come in, the one asked for last is shown: the earlier
    // reply has none of the five.
    void earlierOpenRacesTheNotificationsOpen_data() {
        QTest::addColumn<bool>("newerFirst");
        QTest::newRow("newer reply first") << true;
        QTest::newRow("older reply first") << false;
    }
    void earlierOpenRacesTheNotificationsOpen() {
        QFETCH(bool, newerFirst);
        Desk d;
        QVERIFY(d.open());
        d.w.stub.enqueue(held("[]"));
        d.conversation()._openDm(QStringLiteral("veli"));
        QTRY_COMPARE(d.w.stub.heldCount(), 1);
        d.conversation()._openHome();
        for (int id = 1; id <= 5; ++id)
            d.veliWrites(id);
        QCOMPARE(d.conversation().messages()->count(), 0);

        d.w.stub.enqueue(held(historyUpTo(5)));
        d.desktop.clickLatest();
        QTRY_COMPARE(d.w.stub.heldCount(), 2);
        QCOMPARE(d.historyRequests(), 2);
        QCOMPARE(d.conversation().channel(), dmKey);

        // The replies are held in the order they were asked for: the earlier open's first.
        int sent = d.w.stub.repliesSent;
        d.w.stub.releaseHeld(newerFirst ? 1 : 0);
        QVERIFY(d.nextReplyTakenIn(sent));
        sent = d.w.stub.repliesSent;
        d.w.stub.releaseHeld(0);
        QVERIFY(d.nextReplyTakenIn(sent));
        QCOMPARE(d.w.stub.heldCount(), 0);

        QCOMPARE(d.texts(), textsUpTo(5));
        d.w.settle();
        QVERIFY(d.shown("messageList"));
        QVERIFY(!d.shown("emptyConversation"));
    }

    // The history of the conversation opened from the notification cannot be had: the view
    // says so rather than calling the conversation empty, and the next notification of that
    // conversation fetches it again.
    void failedHistoryIsFetchedOnTheNextOpen_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("cut");
        QTest::newRow("connection lost half-way")
            << 200 << historyUpTo(5) << QByteArray("application/json") << true;
        QTest::newRow("reply that is not JSON")
            << 200 << QByteArray("<html>Bad Gateway</html>") << QByteArray("text/html") << false;
        QTest::newRow("refused") << 503 << QByteArray(R"({"hata":"Bakımdayız"})")
                                 << QByteArray("application/json") << false;
    }
    void failedHistoryIsFetchedOnTheNextOpen() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(bool, cut);
        Desk d;
        QVERIFY(d.open());
        for (int id = 1; id <= 5; ++id)
            d.veliWrites(id);
        const int sentBefore = d.w.stub.repliesSent;
        StubHttpServer::Reply failing{status, body, type, false};
        failing.cut = cut;
        d.w.stub.enqueue(failing);
        d.desktop.clickLatest();
        QVERIFY(d.nextReplyTakenIn(sentBefore));
        QCOMPARE(d.historyRequests(), 1);
        QCOMPARE(d.conversation().channel(), dmKey);
        QCOMPARE(d.conversation().messages()->count(), 0);
        d.w.settle();
        QVERIFY(!d.shown("emptyConversation"));
        QVERIFY(!d.shown("historyLoading"));
        QVERIFY(d.shown("historyFailed"));
        QCOMPARE(d.w.textOf(d.w.item("historyFailedTitle")),
                 QStringLiteral("Mesajlar yüklenemedi"));

        // veli writes again (the open conversation shows that message as it comes), and ali
        // clicks its notification.
        d.w.stub.enqueue(200, historyUpTo(6));
        d.veliWrites(6);
        d.desktop.clickLatest();
        QTRY_COMPARE(d.historyRequests(), 2);
        QTRY_COMPARE(d.texts(), textsUpTo(6));
        QTRY_VERIFY(d.shown("messageList"));
        QVERIFY(!d.shown("historyFailed"));
        QVERIFY(!d.shown("emptyConversation"));
    }
};

QTEST_MAIN(ConversationOpenTest)
#include "conversation_open_test.moc"
