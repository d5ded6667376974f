#include "app_harness.h"
#include "platform/system_tray_facility.h"

#include "test_skip.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

using namespace Qt::Literals::StringLiterals;

// The window shell with the real tray icon, in a real notification area (trayer on a
// private X server): the window hides, the icon sits in the tray, a click on it brings the
// window back, and its menu's quit closes the window.
class TrayEndToEndTest : public QObject {
    Q_OBJECT

    static bool xdotool(const QStringList &arguments) {
        return QProcess::execute(u"xdotool"_s, arguments) == 0;
    }
    static bool clickAt(QPoint at, int button) {
        return xdotool({u"mousemove"_s, u"--sync"_s, QString::number(at.x()),
                        QString::number(at.y()), u"click"_s, QString::number(button)});
    }
    // Clicks the icon with `button` until `done` holds, reading the icon's place afresh each
    // time: right after embedding, the tray may still move the icon or not yet pass it
    // input, and a loaded machine stretches that moment.
    static bool clickIconUntil(const SystemTrayFacility &tray, int button,
                               const std::function<bool()> &done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!clickAt(tray.iconGeometry().center(), button))
                return false;
            if (QTest::qWaitFor(done, 3000))
                return true;
        }
        return false;
    }
    // The tray icon's menu while it is open.
    static QMenu *openMenu() {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(widget); m && m->isVisible())
                return m;
        return nullptr;
    }
    // The X window that holds the icon; the root window while nothing has embedded it.
    static QString parentWindowOf(WId window) {
        QProcess info;
        info.start(u"xwininfo"_s, {u"-children"_s, u"-id"_s, QString::number(window)});
        info.waitForFinished();
        for (const QString &line :
             QString::fromLocal8Bit(info.readAllStandardOutput()).split(u'\n'))
            if (line.trimmed().startsWith(u"Parent window id:"_s))
                return line.trimmed();
        return QString();
    }

private slots:
    void initTestCase() {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            TAVRI_SKIP("xdotool is needed to click in the tray");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    void hiddenWindowComesBackFromTheTrayIcon() {
        AppHarness app(QUrl(u"http://127.0.0.1:9"_s));
        SystemTrayFacility tray(QDir(qEnvironmentVariable("TAVRI_SOURCE_DIR") + u"/assets"_s));
        app.services.setTray(&tray);
        app.storage.values.insert(u"closeBehaviorAsked"_s, u"true"_s);
        app.storage.values.insert(u"closeBehavior"_s, u"hide"_s);
        QVERIFY(!tray.iconVisible());
        // Clear of the panel at the top of the screen, which no window manager keeps free.
        app.window()->setGeometry(0, 100, 900, 600);

        app.window()->close();
        QTRY_VERIFY(!app.window()->isVisible());
        QTRY_VERIFY(tray.iconVisible());
        QTRY_VERIFY_WITH_TIMEOUT(tray.iconGeometry().width() > 0, 10000);

        // The icon's window has been taken into the tray's panel.
        QWidget *icon = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("QSystemTrayIconSys"))
                icon = widget;
        QVERIFY2(icon, "no window of the tray icon");
        QProcess root;
        root.start(u"xwininfo"_s, {u"-root"_s});
        QVERIFY(root.waitForFinished());
        const QString rootId = QString::fromLocal8Bit(root.readAllStandardOutput())
                                   .section(u"Window id: "_s, 1)
                                   .section(u' ', 0, 0);
        QVERIFY(!rootId.isEmpty());
        QTRY_VERIFY(!parentWindowOf(icon->winId()).isEmpty());
        QVERIFY2(!parentWindowOf(icon->winId()).contains(rootId), "the icon is not in a tray");

        QVERIFY(clickIconUntil(tray, 1, [&] { return app.window()->isVisible(); }));
        QTRY_VERIFY(!(app.window()->windowStates() & Qt::WindowMinimized));
        QVERIFY(app.windowFacility.preventClose());

        // A secondary click opens the menu, once, in its order; its last item quits.
        QVERIFY(clickIconUntil(tray, 3, [] { return openMenu() != nullptr; }));
        QMenu *menu = openMenu();
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), u"Tavri Chat'i aç"_s);
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), u"Uygulamayı Kapat"_s);
        // Still open once everything the click queued has run (a second pop-up would have
        // closed it).
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(menu->isVisible());

        QVERIFY(clickAt(menu->mapToGlobal(menu->actionGeometry(actions[2]).center()), 1));
        QTRY_VERIFY(!app.window()->isVisible());
        QVERIFY(!app.windowFacility.preventClose());
    }

    // Quitting from the tray's menu while the window is hidden ends the application: the
    // window's closing alone would not, since a hidden window is not the last one closing.
    void quitFromTheTrayWhileHiddenEndsTheApplication() {
        AppHarness app(QUrl(u"http://127.0.0.1:9"_s));
        SystemTrayFacility tray(QDir(qEnvironmentVariable("TAVRI_SOURCE_DIR") + u"/assets"_s));
        app.services.setTray(&tray);
        app.storage.values.insert(u"closeBehaviorAsked"_s, u"true"_s);
        app.storage.values.insert(u"closeBehavior"_s, u"hide"_s);
        app.window()->setGeometry(0, 100, 900, 600);
        app.window()->close();
        QTRY_VERIFY(!app.window()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(tray.iconGeometry().width() > 0, 10000);

        QVERIFY(clickIconUntil(tray, 3, [] { return openMenu() != nullptr; }));
        QMenu *menu = openMenu();
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        // The click is taken by the event loop below; the application's quit ends that loop
        // with 0, the time limit with 1.
        QVERIFY(clickAt(menu->mapToGlobal(menu->actionGeometry(actions[2]).center()), 1));
        QEventLoop loop;
        QTimer::singleShot(30000, &loop, [&] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        QVERIFY(!app.window()->isVisible());
        QVERIFY(!app.windowFacility.preventClose());
    }
};

TAVRI_TEST_MAIN(TrayEndToEndTest)
#include "tray_end_to_end_test.moc"
