#include "memory_storage.h"
#include "stub_http_server.h"
#include "workspace/home_screen_state.h"

#include "test_skip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

// Loading a conversation's history against a scripted service: the reply is read on the
// reader thread, and live messages that come while it is read follow it in order.
class MessageLoadingTest : public QObject {
    Q_OBJECT

    // A workspace with a session and one server with channel 10, booted against the stub.
    struct Booted {
        StubHttpServer stub;
        MemoryStorage storage;
        HomeScreenState state;
        Conversation &conversation = *state.conversation();
        Booted() {
            storage.values = {{"token", "tok"}, {"username", "ali"}, {"isAdmin", "false"}};
            state.setStorage(&storage);
            state.setServiceUrl(stub.url());
            stub.enqueue(200, "{}");
            stub.enqueue(200, R"({"friends":[],"incoming":[],"outgoing":[]})");
            stub.enqueue(200, R"([{"id":1,"name":"S","channels":[{"id":10,"name":"genel"}]}])");
        }
        bool boot() {
            QSignalSpy steps(&state, &HomeScreenState::bootStep);
            state.start();
            return QTest::qWaitFor([&] { return steps.size() == 5; }, 5000);
        }
        QStringList texts() const {
            QStringList out;
            for (int i = 0; i < conversation.messages()->count(); ++i)
                out << conversation.messages()->at(i).value("message").toString();
            return out;
        }
        void live(const QString &channel, int id, const QString &text) {
            conversation.onNewMessage(QJsonObject{
                {"channel", channel}, {"id", id}, {"username", "veli"}, {"message", text}});
        }
    };

private slots:
    // The history is read off the user-interface thread and shown with the request the
    // list loaders make.
    void historyIsReadOnTheReaderThread() {
        Booted w;
        QVERIFY(w.boot());
        w.stub.enqueue(200, R"([{"id":1,"username":"veli","message":"a"},{"message":"b"}])");
        QSignalSpy reset(w.conversation.messages(), &QAbstractItemModel::modelReset);
        QSignalSpy scrolled(&w.conversation, &Conversation::scrollToBottomRequested);
        w.conversation._openServerChannel("1", QJsonObject{{"id", 10}});
        QVERIFY(reset.wait(5000));
        QCOMPARE(w.texts(), QStringList({"a", "b"}));
        QCOMPARE(scrolled.size(), 1);
        QCOMPARE(w.stub.requests.last().method, QByteArray("GET"));
        QCOMPARE(w.stub.requests.last().path, QByteArray("/channels/ch:10/messages"));
        QCOMPARE(w.stub.requests.last().headers.value("authorization"), QByteArray("Bearer tok"));
        const QThread *readOn = w.conversation.messages()->records().readOn();
        QVERIFY(readOn != nullptr);
        QVERIFY(readOn != QThread::currentThread());
        QVERIFY(!w.conversation.readingHistory());
    }

    // Live messages that come while the history is read wait for it and follow it in the
    // order they came; one the history holds already, and one of another conversation, are
    // not added.
    void liveMessagesFollowTheHistoryBeingRead() {
        Booted w;
        QVERIFY(w.boot());
        // The reader is kept busy, so the reply waits to be read.
        QSemaphore busy, started;
        w.conversation.historyReader().start([&] {
            started.release();
            busy.acquire();
        });
        started.acquire();
        // Let go on a failed check too, or the pool would wait for the task for good.
        const auto unblock = qScopeGuard([&] { busy.release(); });
        w.stub.enqueue(200, R"([{"id":1,"username":"veli","message":"eski"}])");
        w.conversation._openServerChannel("1", QJsonObject{{"id", 10}});
        QVERIFY(QTest::qWaitFor([&] { return w.conversation.readingHistory(); }, 5000));
        QSignalSpy scrolled(&w.conversation, &Conversation::scrollToBottomRequested);
        w.live("ch:10", 2, "yeni 1");
        w.live("ch:10", 1, "eski");
        w.live("ch:99", 3, "başka kanal");
        w.live("ch:10", 4, "yeni 2");
        QCOMPARE(w.conversation.messages()->count(), 0);
        QCOMPARE(scrolled.size(), 0);
        busy.release();
        QVERIFY(QTest::qWaitFor([&] { return w.conversation.messages()->count() == 3; }, 5000));
        QCOMPARE(w.texts(), QStringList({"eski", "yeni 1", "yeni 2"}));
        QCOMPARE(scrolled.size(), 3);
        QVERIFY(!w.conversation.readingHistory());
        // Once read, a live message is added at once.
        w.live("ch:10", 5, "yeni 3");
        QCOMPARE(w.texts(), QStringList({"eski", "yeni 1", "yeni 2", "yeni 3"}));
    }

    // A history still being read when the user opens another conversation is dropped, and
    // so are the live messages of the conversation left.
    void historyOfAConversationLeftIsDropped() {
        Booted w;
        QVERIFY(w.boot());
        QSemaphore busy, started;
        w.conversation.historyReader().start([&] {
            started.release();
            busy.acquire();
        });
        started.acquire();
        const auto unblock = qScopeGuard([&] { busy.release(); });
        w.stub.enqueue(200, R"([{"username":"veli","message":"kanal"}])");
        w.conversation._openServerChannel("1", QJsonObject{{"id", 10}});
        QVERIFY(QTest::qWaitFor([&] { return w.conversation.readingHistory(); }, 5000));
        w.live("ch:10", 2, "kanal canlı");
        w.stub.enqueue(200, R"([{"username":"veli","message":"dm"}])");
        QSignalSpy reset(w.conversation.messages(), &QAbstractItemModel::modelReset);
        w.conversation._openDm("veli");
        QTRY_COMPARE(w.stub.repliesSent, 5);
        busy.release();
        QVERIFY(QTest::qWaitFor([&] { return w.texts() == QStringList({"dm"}); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !w.conversation.readingHistory(); }, 5000));
        QCOMPARE(w.texts(), QStringList({"dm"}));
    }

    // A reload of the conversation shown (as after clearing a channel) that comes to nothing
    // keeps the list; one the service refuses empties it, and the history counts as failed,
    // not as an empty conversation.
    void reloadThatFailsKeepsTheListShown() {
        Booted w;
        QVERIFY(w.boot());
        const QByteArray history = R"([{"id":1,"username":"veli","message":"a"}])";
        w.stub.enqueue(200, history);
        w.conversation._openServerChannel("1", QJsonObject{{"id", 10}});
        QCOMPARE(w.conversation.history(), Conversation::Loading);
        QTRY_COMPARE(w.texts(), QStringList({"a"}));
        QCOMPARE(w.conversation.history(), Conversation::Loaded);

        StubHttpServer::Reply cut{200, history, "application/json", false};
        cut.cut = true;
        w.stub.enqueue(cut);
        QCoro::waitFor(w.conversation._loadMessages());
        QCOMPARE(w.stub.requests.size(), 5);
        QCOMPARE(w.texts(), QStringList({"a"}));
        QCOMPARE(w.conversation.history(), Conversation::Loaded);

        w.stub.enqueue(500, R"({"hata":"Bir hata"})");
        QCoro::waitFor(w.conversation._loadMessages());
        QCOMPARE(w.stub.requests.size(), 6);
        QCOMPARE(w.conversation.messages()->count(), 0);
        QCOMPARE(w.conversation.history(), Conversation::Failed);
    }
};

TAVRI_TEST_GUILESS_MAIN(MessageLoadingTest)
#include "message_loading_test.moc"
