// The freedesktop notifier against a scripted notification service on a private session bus:
// what it sends, how clicks and closes come back, and its silence without a service.
#include "notification_daemon.h"
#include "platform/freedesktop_notifier.h"
#include "test_skip.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
QMutex logLock;
QStringList logged;
QtMessageHandler previousHandler = nullptr;
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    {
        QMutexLocker lock(&logLock);
        logged << text;
    }
    previousHandler(type, context, text);
}
} // namespace

class FreedesktopNotifierTest : public QObject {
    Q_OBJECT
    NotificationDaemon daemon;

private slots:
    void initTestCase() {
        const QString why = NotificationDaemon::unavailableReason();
        if (!why.isEmpty())
            TAVRI_SKIP(why);
    }

    // Title and body are shown as given: a service that reads markup in bodies gets the
    // body's &, < and > as entities, one that does not gets it as it is. The title is plain
    // text for every service.
    void textsArriveAsPlainText_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("markup") << NotificationDaemon::markupCapabilities()
                                << u"&lt;b&gt;kalın&lt;/b&gt; &amp; &lt;a href=\"x\"&gt;"_s;
        QTest::newRow("no markup")
            << QStringList{u"actions"_s, u"body"_s} << u"<b>kalın</b> & <a href=\"x\">"_s;
    }
    void textsArriveAsPlainText() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QVERIFY(daemon.start(capabilities));
        FreedesktopNotifier notifier(u"file:///opt/tavri/icon.png"_s);
        notifier.notify(u"<i>veli</i> & co"_s, u"<b>kalın</b> & <a href=\"x\">"_s, u"c"_s);
        qsizetype at = 0;
        const auto shown = daemon.next(u"Notify"_s, at);
        QVERIFY(shown);
        QCOMPARE(shown->value("app_name").toString(), u"Tavri Chat"_s);
        QCOMPARE(shown->value("app_icon").toString(), u"file:///opt/tavri/icon.png"_s);
        QCOMPARE(shown->value("summary").toString(), u"<i>veli</i> & co"_s);
        QCOMPARE(shown->value("body").toString(), body);
        QCOMPARE(shown->value("actions").toArray(), QJsonArray({u"default"_s, u"Aç"_s}));
        QCOMPARE(shown->value("hints").toObject().value("category").toString(), u"im.received"_s);
        QCOMPARE(shown->value("replaces_id").toInteger(), 0);
    }

    // A later notification with the same cookie replaces the earlier one; clicks and closes
    // come back under the cookie, and only for notifications of this notifier.
    void clicksAndClosesComeBackByCookie() {
        QVERIFY(daemon.start());
        FreedesktopNotifier notifier(QString{});
        QSignalSpy activated(&notifier, &Notifier::activated);
        QSignalSpy closed(&notifier, &Notifier::closed);
        notifier.notify(u"veli"_s, u"bir"_s, u"dm"_s);
        notifier.notify(u"ayşe · #genel"_s, u"iki"_s, u"ch"_s);
        notifier.notify(u"veli"_s, u"üç"_s, u"dm"_s);
        qsizetype at = 0;
        const auto first = daemon.next(u"Notify"_s, at);
        const auto second = daemon.next(u"Notify"_s, at);
        const auto third = daemon.next(u"Notify"_s, at);
        QVERIFY(first && second && third);
        QCOMPARE(second->value("replaces_id").toInteger(), 0);
        QCOMPARE(third->value("replaces_id").toInteger(), first->value("id").toInteger());
        QCOMPARE(third->value("body").toString(), u"üç"_s);
        const uint dmId = uint(first->value("id").toInteger());
        const uint channelId = uint(second->value("id").toInteger());

        // A click on a notification someone else showed, then one on ours: only ours counts.
        daemon.invoke(channelId + dmId + 100);
        daemon.invoke(channelId);
        QVERIFY(activated.wait(10000));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated[0][0].toString(), u"ch"_s);
        // The service closed it after the click.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        QCOMPARE(closed[0][0].toString(), u"ch"_s);

        notifier.close(u"dm"_s);
        const auto closeCall = daemon.next(u"CloseNotification"_s, at);
        QVERIFY(closeCall);
        QCOMPARE(uint(closeCall->value("id").toInteger()), dmId);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 2, 10000);
        QCOMPARE(closed[1][0].toString(), u"dm"_s);
        // Closed notifications are forgotten: a click on one does nothing.
        daemon.invoke(dmId);
        notifier.notify(u"veli"_s, u"dört"_s, u"dm"_s);
        const auto fourth = daemon.next(u"Notify"_s, at);
        QVERIFY(fourth);
        QCOMPARE(fourth->value("replaces_id").toInteger(), 0);
        daemon.invoke(uint(fourth->value("id").toInteger()));
        // Its close follows its click, and both follow the click on the closed one.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 3, 10000);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated[1][0].toString(), u"dm"_s);
    }

    // A click the service sends right behind its answer to Notify counts, however late this
    // thread gets to both: they are taken in the order the bus delivered them, the answer that
    // names the notification first.
    void aClickRightBehindTheAnswerCounts() {
        QVERIFY(daemon.start());
        FreedesktopNotifier notifier(QString{});
        QSignalSpy activated(&notifier, &Notifier::activated);
        QSignalSpy closed(&notifier, &Notifier::closed);
        // Once a first notification is clicked the service's capabilities are known and
        // nothing waits: the next notification goes out at once.
        notifier.notify(u"veli"_s, u"bir"_s, u"dm"_s);
        qsizetype at = 0;
        const auto first = daemon.next(u"Notify"_s, at);
        QVERIFY(first);
        daemon.invoke(uint(first->value("id").toInteger()));
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        QCOMPARE(activated.size(), 1);

        QVERIFY(daemon.clickNextShown());
        at = daemon.records().size();
        notifier.notify(u"ayşe · #genel"_s, u"iki"_s, u"ch"_s);
        // This thread handles nothing until the service has sent the click and the close and
        // answered a call made after them: by then the answer to Notify and both signals wait
        // here together.
        const auto shown = daemon.nextOutsideEventLoop(u"Notify"_s, at);
        QVERIFY(shown);
        const auto clicked = daemon.nextOutsideEventLoop(u"NotificationClosed"_s, at);
        QVERIFY(clicked);
        QCOMPARE(clicked->value("id").toInteger(), shown->value("id").toInteger());
        const QDBusMessage behind = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
                u"org.freedesktop.Notifications"_s, u"GetServerInformation"_s),
            QDBus::Block, 10000);
        QCOMPARE(behind.type(), QDBusMessage::ReplyMessage);

        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 2, 10000);
        QCOMPARE(closed[1][0].toString(), u"ch"_s);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated[1][0].toString(), u"ch"_s);
    }

    // With no service on the bus a notification is dropped without a word about its text;
    // once a service runs, the next one is shown.
    void withoutAServiceNothingIsShownOrLogged() {
        daemon.stop();
        previousHandler = qInstallMessageHandler(keepLog);
        FreedesktopNotifier notifier(QString{});
        notifier.notify(u"veli"_s, u"gizli metin"_s, u"dm"_s);
        QVERIFY(daemon.start());
        notifier.notify(u"veli"_s, u"sonraki"_s, u"dm"_s);
        qsizetype at = 0;
        const auto shown = daemon.next(u"Notify"_s, at);
        qInstallMessageHandler(previousHandler);
        QVERIFY(shown);
        QCOMPARE(shown->value("body").toString(), u"sonraki"_s);
        QMutexLocker lock(&logLock);
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(u"gizli"_s), qPrintable(line));
    }
};

TAVRI_TEST_MAIN(FreedesktopNotifierTest)
#include "freedesktop_notifier_test.moc"
