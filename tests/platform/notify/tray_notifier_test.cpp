// The tray notifier on the real tray icon in a real notification area (trayer on a private X
// server), where Qt draws the icon's messages itself: the first message puts the icon in the
// tray, a click on a message comes back under its cookie, and a closed one is not followed.
#include "platform/system_tray_facility.h"
#include "platform/tray_notifier.h"
#include "test_skip.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

class TrayNotifierTest : public QObject {
    Q_OBJECT

    // The message on screen, drawn by Qt beside the icon.
    static QWidget *shownMessage() {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("QBalloonTip") && widget->isVisible())
                return widget;
        return nullptr;
    }
    static QStringList textsOf(QWidget *message) {
        QStringList texts;
        for (QLabel *label : message->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    static bool click(QWidget *message) {
        if (!message)
            return false;
        QTest::mouseClick(message, Qt::LeftButton, {}, QPoint(message->width() / 2, 12));
        return true;
    }

private slots:
    void initTestCase() {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        if (!QSystemTrayIcon::supportsMessages())
            TAVRI_SKIP("this tray shows no messages");
    }

    void messagesComeFromTheIconAndClicksComeBack() {
        SystemTrayFacility tray(QDir(qEnvironmentVariable("TAVRI_SOURCE_DIR") + u"/assets"_s));
        TrayNotifier notifier(u"windows/runner/resources/app_icon.ico"_s);
        notifier.useTray(&tray);
        QSignalSpy activated(&notifier, &Notifier::activated);
        QSignalSpy closed(&notifier, &Notifier::closed);
        QVERIFY(!tray.iconVisible());

        notifier.notify(u"veli · #genel"_s, u"<b>selam</b> & hoş geldin"_s, u"ch"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shownMessage(), 10000);
        QVERIFY(tray.iconVisible());
        QVERIFY(textsOf(shownMessage()).contains(u"veli · #genel"_s));
        QVERIFY(textsOf(shownMessage()).contains(u"<b>selam</b> & hoş geldin"_s));
        QVERIFY(click(shownMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 10000);
        QCOMPARE(activated[0][0].toString(), u"ch"_s);

        // A new message takes the place of the one before; a closed one's click is ignored,
        // the next one's is not.
        notifier.notify(u"veli"_s, u"iki"_s, u"dm"_s);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        QCOMPARE(closed[0][0].toString(), u"ch"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shownMessage(), 10000);
        notifier.close(u"dm"_s);
        QVERIFY(click(shownMessage()));
        // The click reached the message: it closed.
        QTRY_VERIFY_WITH_TIMEOUT(!shownMessage(), 10000);
        notifier.notify(u"ayşe"_s, u"üç"_s, u"dm2"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shownMessage() && textsOf(shownMessage()).contains(u"üç"_s),
                                 10000);
        QVERIFY(click(shownMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 2, 10000);
        QCOMPARE(activated[1][0].toString(), u"dm2"_s);
    }
};

TAVRI_TEST_MAIN(TrayNotifierTest)
#include "tray_notifier_test.moc"
