#include "app/window_shell_state.h"
#include "app_harness.h"
#include "recorders.h"

#include "test_skip.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The window shell through the real application root, offscreen: the window's own close
// event reaches the shell of the page shown, the close dialog is the real QML view, and the
// window facility is the real one on the QQuickWindow.
class CloseDialogViewTest : public QObject {
    Q_OBJECT
    QStringList trayLog;
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<RecordingTrayFacility> tray;

    QObject *dialog() const { return app->find<QObject>(u"closeDialog"_s); }
    bool dialogShown() const { return dialog() && dialog()->property("opened").toBool(); }
    QList<WindowShellState *> shellStates() const {
        return app->window()->findChildren<WindowShellState *>();
    }
    WindowShellState *activeState() const {
        for (WindowShellState *state : shellStates())
            if (state->active())
                return state;
        return nullptr;
    }
    // The close button of the window's frame.
    void pressClose() { app->window()->close(); }
    void askToClose() {
        pressClose();
        QTRY_VERIFY(dialogShown());
    }
    QColor boxColour() const {
        return app->item(u"dontAskAgainBox"_s)->property("color").value<QColor>();
    }

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void init() {
        trayLog.clear();
        app = std::make_unique<AppHarness>(QUrl(u"http://127.0.0.1:9"_s));
        tray = std::make_unique<RecordingTrayFacility>(trayLog);
        app->services.setTray(tray.get());
    }
    void cleanup() {
        app.reset();
        tray.reset();
    }

    void closeButtonAsksOverTheShownPage() {
        askToClose();
        QVERIFY(app->window()->isVisible());
        QCOMPARE(app->currentPage(), u"LoginScreen"_s);
        QCOMPARE(app->find<QObject>(u"closeDialogTitle"_s)->property("text").toString(),
                 u"Tavri Chat kapatılsın mı?"_s);
        QCOMPARE(app->find<QObject>(u"closeDialogMessage"_s)->property("text").toString(),
                 u"Uygulamayı tamamen kapatabilir ya da arka planda çalışmaya devam etmesini "
                 "sağlayabilirsin. Arka plandayken sesli sohbetin ve mesajların kesilmez."_s);
        QCOMPARE(app->item(u"quitButton"_s)->property("text").toString(), u"Kapat"_s);
        QCOMPARE(app->item(u"hideButton"_s)->property("text").toString(),
                 u"Arka planda çalışsın"_s);
        QCOMPARE(dialog()->property("width").toReal(), 400.0);
        // The mark starts set: a filled purple box.
        QVERIFY(activeState()->dontAskAgain());
        QCOMPARE(boxColour(), QColor(0xA7, 0x8B, 0xFA));
        QVERIFY(app->storage.values.isEmpty());
    }

    void markFlipsAtEachClickOnItsRow() {
        askToClose();
        QQuickItem *row = app->item(u"dontAskAgainRow"_s);
        app->click(row);
        QTRY_VERIFY(!activeState()->dontAskAgain());
        QCOMPARE(boxColour().alpha(), 0);
        app->click(row);
        QTRY_VERIFY(activeState()->dontAskAgain());
        QCOMPARE(boxColour(), QColor(0xA7, 0x8B, 0xFA));
        QVERIFY(dialogShown());
    }

    void clickBesideKeepsItEscapeClosesWithoutAnswer() {
        askToClose();
        QTest::mouseClick(app->window(), Qt::LeftButton, {}, QPoint(12, 12));
        // Input is handled in order: once a click on the mark's row has flipped it, the click
        // beside has been handled too.
        app->click(app->item(u"dontAskAgainRow"_s));
        QTRY_VERIFY(!activeState()->dontAskAgain());
        QVERIFY(dialogShown());

        QTest::keyClick(app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog());
        QVERIFY(app->window()->isVisible());
        QVERIFY(app->windowFacility.preventClose());
        QVERIFY(app->storage.values.isEmpty());
        QVERIFY(trayLog.isEmpty());
        // The next close asks again, with the mark set again.
        askToClose();
        QVERIFY(activeState()->dontAskAgain());
    }

    void buttons_data() {
        QTest::addColumn<bool>("clearMark");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<bool>("quits");
        QTest::newRow("mark set, background") << false << "hideButton"
                                              << "hide" << false;
        QTest::newRow("mark set, Kapat") << false << "quitButton"
                                         << "close" << true;
        QTest::newRow("mark cleared, Kapat") << true << "quitButton" << QString() << true;
        QTest::newRow("mark cleared, background") << true << "hideButton" << QString() << false;
    }
    void buttons() {
        QFETCH(bool, clearMark);
        QFETCH(QString, button);
        QFETCH(QString, stored);
        QFETCH(bool, quits);
        QQuickItem *page = app->navigator()->currentItem();
        askToClose();
        if (clearMark) {
            app->click(app->item(u"dontAskAgainRow"_s));
            QTRY_VERIFY(!activeState()->dontAskAgain());
        }
        app->click(app->item(button));
        QTRY_VERIFY(!app->window()->isVisible());
        QTRY_VERIFY(!dialog());

        if (stored.isNull()) {
            QVERIFY(app->storage.values.isEmpty());
        } else {
            QCOMPARE(app->storage.values.value(u"closeBehaviorAsked"_s), u"true"_s);
            QCOMPARE(app->storage.values.value(u"closeBehavior"_s), stored);
        }
        // Quitting lifts the interception; hiding keeps it and keeps the page alive.
        QCOMPARE(app->windowFacility.preventClose(), !quits);
        QCOMPARE(trayLog.size(), quits ? 0 : 3);
        QCOMPARE(app->navigator()->currentItem(), page);
        QCOMPARE(app->currentPage(), u"LoginScreen"_s);
    }

    void trayBringsTheWindowBackOrQuits() {
        app->storage.values.insert(u"closeBehaviorAsked"_s, u"true"_s);
        app->storage.values.insert(u"closeBehavior"_s, u"hide"_s);
        pressClose();
        QTRY_VERIFY(!app->window()->isVisible());
        QVERIFY(!dialog());

        emit tray->iconPressed(Qt::LeftButton);
        QTRY_VERIFY(app->window()->isVisible());

        // The menu's quit closes the window for real although "hide" is remembered.
        emit tray->menuItemClicked(u"quit"_s);
        QTRY_VERIFY(!app->window()->isVisible());
        QVERIFY(!app->windowFacility.preventClose());
        QVERIFY(!dialog());
    }

    void onlyTheTopPageOfTheStackAsks() {
        app->navigator()->push(QString());
        QTRY_COMPARE(app->navigator()->depth(), 2);
        QTRY_COMPARE(shellStates().size(), 2);
        askToClose();
        // The close has ended every storage read it started; a second page asking would have
        // read its own.
        QTRY_COMPARE(app->storage.finished, app->storage.log.size());
        int open = 0;
        for (WindowShellState *state : shellStates())
            open += state->closeDialogOpen();
        QCOMPARE(open, 1);
        QCOMPARE(app->window()->findChildren<QObject *>(u"closeDialog"_s).size(), 1);
        QCOMPARE(app->storage.log.size(), 2);
    }
};

TAVRI_TEST_MAIN(CloseDialogViewTest)
#include "close_dialog_view_test.moc"
