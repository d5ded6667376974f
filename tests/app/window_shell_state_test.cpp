/*
 * Drives the shell through the signals of a recording window and tray, and judges it by two logs:
 * one shared by window and tray calls, the other the storage's own list of reads and writes. Each
 * test starts with a current page, closing prevented, nothing stored and both logs empty. It then
 * presses close or a tray control, lets the event loop run, and compares the logs as whole
 * sequences, so an extra, absent or reordered call fails it. Resetting between two closes clears
 * the logs but keeps the stored answers and the tray's set-up, which is how a later close is shown
 * to depend on the earlier one.
 */
#include "app/window_shell_state.h"
#include "memory_storage.h"
#include "recorders.h"

#include "test_skip.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString iconPath = u"windows/runner/resources/app_icon.ico"_s;
// The complete set-up in its required order. The failure test takes prefixes of it: mid(0, 2) is
// the icon and the tooltip.
const QStringList traySetUp{u"tray:setIcon "_s + iconPath, u"tray:setToolTip Tavri Chat"_s,
                            u"tray:setContextMenu"_s};
// Prevention must be lifted first: otherwise the recording window answers the close with another
// request and never logs "window:closed".
const QStringList quits{u"window:setPreventClose false"_s, u"window:close"_s, u"window:closed"_s};
// One handled close reads both keys, in this order, whatever they hold.
const QStringList bothReads{u"read:closeBehavior"_s, u"read:closeBehaviorAsked"_s};
} // namespace

// The close algorithm and the tray handling of the window shell, against a recording window
// and tray and the in-memory secure storage.
class WindowShellStateTest : public QObject {
    Q_OBJECT
    QStringList log;
    // Members are destroyed in reverse order, so the shell goes before the objects it was given as
    // raw pointers.
    std::unique_ptr<MemoryStorage> storage;
    std::unique_ptr<RecordingWindowFacility> window;
    std::unique_ptr<RecordingTrayFacility> tray;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<QQuickItem> page;
    std::unique_ptr<WindowShellState> state;

    // Shells made here share one storage, window, tray and navigator, so two living at once hear
    // the same signals. Ownership of those objects stays with the test.
    std::unique_ptr<WindowShellState> makeState() {
        auto made = std::make_unique<WindowShellState>();
        made->setStorage(storage.get());
        made->setWindow(window.get());
        made->setTray(tray.get());
        made->setNavigator(navigator.get());
        return made;
    }
    // A null argument leaves its key absent, which the storage rows tell apart from a stored
    // value.
    void remember(const QString &asked, const QString &behavior) {
        if (!asked.isNull())
            storage->values.insert(u"closeBehaviorAsked"_s, asked);
        if (!behavior.isNull())
            storage->values.insert(u"closeBehavior"_s, behavior);
    }
    // The close button, as the window reports it while closing is prevented.
    void pressClose() { emit window->closeRequested(); }
    // Presses close and waits until the request has been read and acted on (or is asking).
    void closeAndSettle() {
        // The count is relative because earlier reads may still be in the log. A close that reads
        // nothing would time out here, so a test of an ignored close uses pressClose() and
        // settle() instead.
        const qsizetype before = storage->log.size();
        pressClose();
        QTRY_COMPARE(storage->log.size(), before + 2);
        settle();
    }
    // Runs the event loop turn by turn: the in-memory storage answers each request on the
    // next turn, so twenty turns carry any close or quit sequence through, with no clock.
    void settle() {
        // Suits the cases where nothing should happen, since there is then no condition to wait
        // for.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    void resetWindow() {
        window->visible = true;
        window->closed = false;
        // Waits until prevention is really on. The call logs an entry itself, so the logs are
        // cleared after it; the flags above are set directly and log nothing.
        QCoro::waitFor(window->setPreventClose(true));
        log.clear();
        storage->log.clear();
    }

private slots:
    // The page is made current before the shell exists, and resetWindow() comes last so that the
    // test does not see entries logged while the shell was being set up.
    void init() {
        log.clear();
        storage = std::make_unique<MemoryStorage>();
        window = std::make_unique<RecordingWindowFacility>(log);
        tray = std::make_unique<RecordingTrayFacility>(log);
        navigator = std::make_unique<Navigator>();
        page = std::make_unique<QQuickItem>();
        navigator->setCurrentItem(page.get());
        state = makeState();
        resetWindow();
    }
    void cleanup() {
        // The shell goes first because it points at the others, then the navigator before the page
        // it refers to. Storage, window and tray are replaced by the next init(), when no shell
        // uses them any more.
        state.reset();
        navigator.reset();
        page.reset();
    }

    void firstCloseRemembersHideThenHidesAtOnce() {
        pressClose();
        QTRY_VERIFY(state->closeDialogOpen());
        QVERIFY(state->dontAskAgain());
        QCOMPARE(storage->log, bothReads);
        // Until there is an answer, neither the window nor the tray is touched.
        QVERIFY(log.isEmpty());

        state->answerCloseDialog(u"hide"_s);
        QTRY_VERIFY(!window->visible);
        QVERIFY(!state->closeDialogOpen());
        const QStringList readsAndWrites =
            bothReads + QStringList{u"write:closeBehaviorAsked"_s, u"write:closeBehavior"_s};
        QCOMPARE(storage->log, readsAndWrites);
        QCOMPARE(storage->values.value(u"closeBehaviorAsked"_s), u"true"_s);
        QCOMPARE(storage->values.value(u"closeBehavior"_s), u"hide"_s);
        // The tray is set up before the window is hidden, so the icon is there when the window
        // goes.
        QCOMPARE(log, traySetUp + QStringList{u"window:hide"_s});
        QVERIFY(state->trayReady());
        // The ids "show" and "quit" are what the tray sends back in menuItemClicked; the entry
        // between them has neither id nor text.
        const QList<TrayMenuItem> menu{{u"show"_s, u"Tavri Chat'i aç"_s},
                                       {QString(), QString(), true, true},
                                       {u"quit"_s, u"Uygulamayı Kapat"_s}};
        QCOMPARE(tray->menu, menu);

        // The next close hides at once: no dialog, no second tray set-up.
        resetWindow();
        // Counting changes also catches a dialog that opened and closed again, which a look at
        // closeDialogOpen() afterwards would miss.
        QSignalSpy dialog(state.get(), &WindowShellState::closeDialogOpenChanged);
        pressClose();
        QTRY_VERIFY(!window->visible);
        QCOMPARE(dialog.size(), 0);
        QCOMPARE(log, QStringList{u"window:hide"_s});
        // The stored answer is read afresh at each close, not kept from the last one.
        QCOMPARE(storage->log, bothReads);
    }

    // A null answer stands for closing the dialog without choosing. The mark starts set, so one
    // click clears it and two set it again: the row with two clicks stores "hide", the one with
    // one click stores nothing.
    void answers_data() {
        QTest::addColumn<int>("markClicks");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("storedBehavior"); // null: nothing stored
        QTest::addColumn<QStringList>("effect");
        const QStringList hides = traySetUp + QStringList{u"window:hide"_s};
        QTest::newRow("mark set, Kapat") << 0 << u"close"_s << u"close"_s << quits;
        QTest::newRow("mark cleared, Kapat") << 1 << u"close"_s << QString() << quits;
        QTest::newRow("mark cleared, background") << 1 << u"hide"_s << QString() << hides;
        QTest::newRow("mark cleared and set again") << 2 << u"hide"_s << u"hide"_s << hides;
        QTest::newRow("closed without an answer") << 0 << QString() << QString() << QStringList();
        QTest::newRow("mark cleared, closed without an answer")
            << 1 << QString() << QString() << QStringList();
    }
    void answers() {
        QFETCH(int, markClicks);
        QFETCH(QString, answer);
        QFETCH(QString, storedBehavior);
        QFETCH(QStringList, effect);

        pressClose();
        QTRY_VERIFY(state->closeDialogOpen());
        for (int i = 0; i < markClicks; ++i)
            state->toggleDontAskAgain();
        state->answerCloseDialog(answer);
        // Checked without waiting: the dialog closes within the call, while storing and hiding or
        // quitting follow on later turns.
        QVERIFY(!state->closeDialogOpen());
        // An empty log equals an empty expectation at once, so waiting on the comparison would
        // prove nothing; the turns have to be run first.
        if (effect.isEmpty())
            settle();
        else
            QTRY_COMPARE(log, effect);
        QCOMPARE(log, effect);
        QCOMPARE(window->visible, effect.isEmpty());
        if (storedBehavior.isNull()) {
            QVERIFY(storage->values.isEmpty());
            // With the mark cleared or no answer given, no write is even attempted.
            QCOMPARE(storage->log, bothReads);
        } else {
            QCOMPARE(storage->values.value(u"closeBehaviorAsked"_s), u"true"_s);
            QCOMPARE(storage->values.value(u"closeBehavior"_s), storedBehavior);
        }

        // Asked again next time (also in a new run) unless the answer was remembered; the
        // mark starts set every time.
        auto nextRun = makeState();
        // The old shell must be gone before the next press, or both would handle it and read the
        // keys twice. The reset then turns prevention back on, which a quit has lifted.
        state.reset();
        resetWindow();
        // Cleared beforehand so that the check below shows the opening dialog setting the mark,
        // not merely its initial value.
        nextRun->setDontAskAgain(false);
        closeAndSettle();
        QCOMPARE(nextRun->closeDialogOpen(), storedBehavior.isNull());
        if (nextRun->closeDialogOpen())
            QVERIFY(nextRun->dontAskAgain());
    }

    // The dialog is skipped only when "asked" is exactly "true" and a behaviour is stored. Then
    // "hide" hides and other values quit: "True" with "hide" asks, while "true" with "minimise"
    // quits.
    void storedBehaviour_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("behavior");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("nothing stored") << QString() << QString() << "asks";
        QTest::newRow("asked without behaviour") << "true" << QString() << "asks";
        QTest::newRow("behaviour without asked") << QString() << "hide"
                                                 << "asks";
        QTest::newRow("asked not exactly true") << "True"
                                                << "hide"
                                                << "asks";
        QTest::newRow("remembered hide") << "true"
                                         << "hide"
                                         << "hides";
        QTest::newRow("remembered close") << "true"
                                          << "close"
                                          << "quits";
        QTest::newRow("remembered anything else") << "true"
                                                  << "minimise"
                                                  << "quits";
    }
    void storedBehaviour() {
        QFETCH(QString, asked);
        QFETCH(QString, behavior);
        QFETCH(QString, outcome);
        remember(asked, behavior);
        closeAndSettle();
        // The same two reads occur whether the outcome is asking, hiding or quitting.
        QCOMPARE(storage->log, bothReads);
        QCOMPARE(state->closeDialogOpen(), outcome == "asks");
        if (outcome == "asks")
            QVERIFY(log.isEmpty());
        else if (outcome == "hides")
            QTRY_COMPARE(log, traySetUp + QStringList{u"window:hide"_s});
        else
            QTRY_COMPARE(log, quits);
    }

    void noPageToAskOnQuits() {
        // Nothing is stored, so the shell would normally ask; with no current item there is no
        // page to ask on. The keys are still read first, which closeAndSettle() relies on.
        navigator->setCurrentItem(nullptr);
        closeAndSettle();
        QVERIFY(!state->closeDialogOpen());
        QTRY_COMPARE(log, quits);
    }

    // Without a notification area a hidden window could not come back: it is minimised and
    // keeps running.
    void noTrayOnTheDesktopMinimisesInsteadOfHiding_data() {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("remembered hide") << true;
        QTest::newRow("answered hide") << false;
    }
    // Both ways to "hide", the remembered one and the answered one, must check for a tray. The log
    // holds the minimise alone, so no set-up step is tried either.
    void noTrayOnTheDesktopMinimisesInsteadOfHiding() {
        QFETCH(bool, remembered);
        tray->available = false;
        if (remembered)
            remember(u"true"_s, u"hide"_s);
        pressClose();
        if (!remembered) {
            QTRY_VERIFY(state->closeDialogOpen());
            state->answerCloseDialog(u"hide"_s);
        }
        QTRY_COMPARE(log, QStringList{u"window:minimize"_s});
        // The recorder logs the call a turn before it sets this flag, hence the separate wait.
        QTRY_VERIFY(window->minimized);
        QVERIFY(window->visible);
        QVERIFY(!window->closed);
        QVERIFY(!state->trayReady());
    }

    // Set-up stops at the step that fails, so the first attempt logs the steps up to and including
    // that one.
    void traySetUpFailureIsSwallowedAndRetried_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("firstAttempt");
        QTest::newRow("icon") << "setIcon" << traySetUp.mid(0, 1);
        QTest::newRow("tooltip") << "setToolTip" << traySetUp.mid(0, 2);
        QTest::newRow("menu") << "setContextMenu" << traySetUp;
    }
    void traySetUpFailureIsSwallowedAndRetried() {
        QFETCH(QString, failing);
        QFETCH(QStringList, firstAttempt);
        remember(u"true"_s, u"hide"_s);
        tray->failOnce << failing;

        pressClose();
        QTRY_VERIFY(!window->visible);
        // The window hides although the set-up failed. For "setToolTip" the log is icon, tooltip,
        // hide, with no menu.
        QCOMPARE(log, firstAttempt + QStringList{u"window:hide"_s});
        QVERIFY(!state->trayReady());

        resetWindow();
        pressClose();
        QTRY_VERIFY(!window->visible);
        // The retry starts again from the icon, not from the step that failed.
        QCOMPARE(log, traySetUp + QStringList{u"window:hide"_s});
        QVERIFY(state->trayReady());

        resetWindow();
        pressClose();
        QTRY_VERIFY(!window->visible);
        // Once a set-up has succeeded, later closes skip it.
        QCOMPARE(log, QStringList{u"window:hide"_s});
    }

    void trayEvents_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("effect");
        const QStringList restores{u"window:show"_s, u"window:focus"_s};
        QTest::newRow("primary press") << "press left" << restores;
        QTest::newRow("secondary press")
            << "press right" << QStringList{u"tray:popUpContextMenu"_s};
        QTest::newRow("middle press") << "press middle" << QStringList();
        QTest::newRow("release") << "release left" << QStringList();
        QTest::newRow("menu show") << "menu show" << restores;
        QTest::newRow("menu quit while hide is remembered") << "menu quit" << quits;
        QTest::newRow("unknown menu item") << "menu other" << QStringList();
    }
    void trayEvents() {
        QFETCH(QString, event);
        QFETCH(QStringList, effect);
        // A close that hides comes first so that the tray is set up as it would be when its icon
        // is used.
        remember(u"true"_s, u"hide"_s);
        pressClose();
        QTRY_VERIFY(!window->visible);
        resetWindow();
        // The reset has made the window visible; hiding it by the flag keeps the log empty for the
        // event under test.
        window->visible = false;

        const QStringList parts = event.split(u' ');
        const QHash<QString, Qt::MouseButton> buttons{{u"left"_s, Qt::LeftButton},
                                                      {u"right"_s, Qt::RightButton},
                                                      {u"middle"_s, Qt::MiddleButton}};
        if (parts[0] == u"press")
            emit tray->iconPressed(buttons.value(parts[1]));
        else if (parts[0] == u"release")
            emit tray->iconReleased(buttons.value(parts[1]));
        else
            emit tray->menuItemClicked(parts[1]);

        if (effect.isEmpty())
            settle();
        else
            QTRY_COMPARE(log, effect);
        QCOMPARE(log, effect);
        // Quitting is not intercepted again: the window closes, nothing is read or asked.
        QVERIFY(storage->log.isEmpty());
        // "menu quit" must end in the quit sequence although "hide" is stored, so the stored
        // answer may not be consulted on this path.
        QVERIFY(!state->closeDialogOpen());
        QCOMPARE(window->visible, effect.contains(u"window:show"_s));
        // Only the quit row closes the window. "press left" gives show then focus, so it ends
        // visible and not closed.
        QCOMPARE(window->closed, effect == quits);
    }

    void onlyTheShownPageHandles() {
        // The page below keeps its shell while another page is pushed over it.
        auto below = makeState();
        // This shell is connected to the same window and tray as the active one, so only the flag
        // keeps it from reacting.
        below->setActive(false);
        QSignalSpy belowDialog(below.get(), &WindowShellState::closeDialogOpenChanged);

        closeAndSettle();
        QVERIFY(state->closeDialogOpen());
        // Two shells handling the request would have left four reads.
        QCOMPARE(storage->log, bothReads);
        state->answerCloseDialog(QString());

        emit tray->iconPressed(Qt::LeftButton);
        QTRY_COMPARE(log, (QStringList{u"window:show"_s, u"window:focus"_s}));
        settle();
        // The wait above can pass before a second shell has acted; after settling, a duplicate
        // show or focus would make the log longer.
        QCOMPARE(log.size(), 2);
        QCOMPARE(belowDialog.size(), 0);
    }

    void secondCloseWhileAskingIsIgnored() {
        closeAndSettle();
        QVERIFY(state->closeDialogOpen());
        QSignalSpy dialog(state.get(), &WindowShellState::closeDialogOpenChanged);
        pressClose();
        settle();
        // The second request is dropped before it reads storage, and the open dialog neither
        // closes nor reopens.
        QCOMPARE(storage->log, bothReads);
        QCOMPARE(dialog.size(), 0);

        state->answerCloseDialog(u"hide"_s);
        QTRY_VERIFY(!window->visible);
        settle();
        // The ignored request was not queued either: one answer hides the window once.
        QCOMPARE(log.count(u"window:hide"_s), 1);
    }

    void failedWriteStillCarriesOutTheAnswer() {
        // The failed write must neither stop the hide nor leave a half-stored answer.
        storage->failWrites = true;
        closeAndSettle();
        state->answerCloseDialog(u"hide"_s);
        QTRY_VERIFY(!window->visible);
        // The second key is not written without the first; the next close asks again.
        QCOMPARE(storage->log, bothReads + QStringList{u"write:closeBehaviorAsked"_s});
        QVERIFY(storage->values.isEmpty());
    }

    void disposedWhileAskingEndsQuietly() {
        closeAndSettle();
        QVERIFY(state->closeDialogOpen());
        // Destroying the shell with the dialog open counts as no answer: the waiting close must
        // neither hide nor quit. The window outlives the shell, so its state can still be checked.
        state.reset();
        settle();
        QVERIFY(log.isEmpty());
        QVERIFY(window->visible);
    }
};

// The generated meta-object code is included after this because the Q_OBJECT class is defined in a
// source file, not a header.
TAVRI_TEST_MAIN(WindowShellStateTest)
#include "window_shell_state_test.moc"
