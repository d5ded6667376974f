#include "session/realtime/socket_io_client.h"
#include "session/service_client.h"
#include "workspace/conversation.h"
#include "workspace/server_list_model.h"

#include "test_skip.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

// The message list across a reconnection: a history fetched again is merged into what is
// shown (nothing moves, doubles or goes), and messages typed while the connection is down
// wait as pending rows after the others until the service sends them back or refuses them.
class MessagePendingTest : public QObject {
    Q_OBJECT

    static QJsonObject message(int id, const QString &author, const QString &text,
                               const QString &channel = QStringLiteral("dm:ali|veli")) {
        return {
            {"id", id},
            {"username", author},
            {"message", text},
            {"channel", channel},
            {"timestamp", QStringLiteral("2026-12-31T10:%1:00Z").arg(id % 60, 2, 10, QChar('0'))}};
    }
    static MessageStore store(const QList<QJsonObject> &records) {
        MessageStore read;
        for (const QJsonObject &r : records)
            read.append(r);
        return read;
    }
    static QStringList texts(const MessageListModel &model) {
        QStringList texts;
        for (int i = 0; i < model.count(); ++i)
            texts << model.at(i).value("message").toString() + (model.isPending(i) ? "*" : "");
        return texts;
    }

private slots:
    void mergeAddsWhatIsMissingAfterWhatIsShown_data() {
        QTest::addColumn<QList<QJsonObject>>("shown");
        QTest::addColumn<QList<QJsonObject>>("history");
        QTest::addColumn<QStringList>("expected");
        const QJsonObject m1 = message(1, "ali", "bir"), m2 = message(2, "veli", "iki"),
                          m3 = message(3, "ali", "üç"), m4 = message(4, "veli", "dört");
        QTest::newRow("new at the end")
            << QList{m1, m2} << QList{m1, m2, m3, m4} << QStringList{"bir", "iki", "üç", "dört"};
        QTest::newRow("a live one shown before an older one came")
            << QList{m1, m4} << QList{m1, m2, m3, m4} << QStringList{"bir", "dört", "iki", "üç"};
        QTest::newRow("gone from the service: kept")
            << QList{m1, m2} << QList{m2} << QStringList{"bir", "iki"};
        QTest::newRow("nothing new") << QList{m1, m2} << QList{m1, m2} << QStringList{"bir", "iki"};
        // The same id for another message is another message.
        QTest::newRow("same id, other text")
            << QList{m1} << QList{message(1, "ali", "başka")} << QStringList{"bir", "başka"};
    }
    void mergeAddsWhatIsMissingAfterWhatIsShown() {
        QFETCH(QList<QJsonObject>, shown);
        QFETCH(QList<QJsonObject>, history);
        QFETCH(QStringList, expected);
        MessageListModel model;
        model.reset(store(shown));
        model.appendPending({{"username", "ali"}, {"message", "bekleyen"}});
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        const int added = model.merge(store(history));
        QCOMPARE(texts(model), expected + QStringList{"bekleyen*"});
        QCOMPARE(added, expected.size() - shown.size());
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), added > 0 ? 1 : 0);
        if (added > 0)
            QCOMPARE(inserted.at(0).at(1).toInt(), shown.size());
    }

    void pendingRowsRunWithTheAuthorsBeforeThem() {
        MessageListModel model;
        model.reset(store({message(1, "veli", "bir"), message(2, "ali", "iki")}));
        model.appendPending({{"username", "ali"}, {"message", "üç"}});
        model.appendPending({{"username", "ali"}, {"message", "dört"}});
        QCOMPARE(model.grouped(2), true);
        QCOMPARE(model.grouped(3), true);
        QCOMPARE(model.data(model.index(2), MessageListModel::PendingRole).toBool(), true);
        QCOMPARE(model.data(model.index(1), MessageListModel::PendingRole).toBool(), false);
        QCOMPARE(model.data(model.index(2), MessageListModel::TimeRole).toString(), QString());
        // Someone else's message goes before the pending rows, which now start a run.
        model.append(message(3, "veli", "araya"));
        QCOMPARE(texts(model), (QStringList{"bir", "iki", "araya", "üç*", "dört*"}));
        QCOMPARE(model.grouped(3), false);
        model.settlePending(0, message(4, "ali", "üç"));
        model.settlePending(0, message(5, "ali", "dört"));
        QCOMPARE(texts(model), (QStringList{"bir", "iki", "araya", "üç", "dört"}));
        QCOMPARE(model.sentCount(), 5);
    }

    // Through the conversation: what is typed while the connection is down waits in the
    // list of its conversation, and goes when the service sends it back or refuses it.
    void typedWhileDownWaitsForTheService() {
        ServiceClient service(QUrl("http://127.0.0.1:9"));
        ServerListModel servers;
        Conversation conversation(service, servers, nullptr);
        conversation.setUsername("ali");
        // Nothing listens there: the connection never comes up.
        SocketIoClient socket(QUrl("http://127.0.0.1:9"), QJsonObject{{"token", "t"}});
        conversation.setConnection(&socket);
        conversation._openDm("veli");
        const QString dm = conversation.channel();
        for (const char *text : {"bir", "iki", "bir"}) {
            conversation.setComposerText(QString::fromUtf8(text));
            conversation._send();
            QCOMPARE(conversation.composerText(), QString());
        }
        QCOMPARE(texts(*conversation.messages()), (QStringList{"bir*", "iki*", "bir*"}));

        // Another conversation shows none of them, and its own wait there.
        conversation._openDm("can");
        const QString other = conversation.channel();
        conversation.setComposerText("selam");
        conversation._send();
        QCOMPARE(texts(*conversation.messages()), QStringList{"selam*"});
        // One of the first conversation comes back while it is not open.
        conversation.onNewMessage(message(10, "ali", "iki", dm));
        conversation._openDm("veli");
        QCOMPARE(texts(*conversation.messages()), (QStringList{"bir*", "bir*"}));

        // Someone else writing the same text is not one of ours.
        conversation.onNewMessage(message(11, "veli", "bir", dm));
        QCOMPARE(texts(*conversation.messages()), (QStringList{"bir", "bir*", "bir*"}));
        conversation.onNewMessage(message(12, "ali", "bir", dm));
        QCOMPARE(texts(*conversation.messages()), (QStringList{"bir", "bir", "bir*"}));
        // Refused: it waits no more (the refusal is shown as a toast by the workspace).
        conversation.onRequestRefused(
            QJsonObject{{"event", "send_message"}, {"hata", "Mesaj çok uzun"}, {"channel", dm}});
        QCOMPARE(texts(*conversation.messages()), (QStringList{"bir", "bir"}));
        // A refusal of something else, or of a conversation with nothing waiting, changes
        // nothing.
        conversation.onRequestRefused(QJsonObject{{"event", "join_voice"}, {"channel", other}});
        conversation.onRequestRefused(QJsonObject{{"event", "send_message"}, {"channel", dm}});
        QCOMPARE(conversation.pending().size(), 1);
        QCOMPARE(conversation.pending().at(0).value("channel").toString(), other);
        // Its echo after a history that already holds it: it is not shown twice.
        conversation._openDm("can");
        conversation.messages()->reset(store({message(13, "ali", "selam", other)}));
        QCOMPARE(texts(*conversation.messages()), (QStringList{"selam", "selam*"}));
        conversation.onNewMessage(message(13, "ali", "selam", other));
        QCOMPARE(texts(*conversation.messages()), QStringList{"selam"});
        QVERIFY(conversation.pending().isEmpty());
    }
};

TAVRI_TEST_GUILESS_MAIN(MessagePendingTest)
#include "message_pending_test.moc"
