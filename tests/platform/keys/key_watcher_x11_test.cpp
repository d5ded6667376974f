// The X11 key watcher end to end on a private Xvfb: keys typed through XTest while another
// client's window holds the focus reach the watcher with their virtual-key codes, and still reach
// the focused window: the watcher only listens.

#include "platform/keys/key_watcher.h"
#include "x_key_client.h"
#include "xvfb_server.h"

#include <QTest>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <poll.h>

namespace {

// One call of the sink, kept as the pair it was given; virtualKey is a Windows virtual-key code,
// not an X keycode.
struct WatchedKey {
    keys::KeyTransition transition;
    int virtualKey;
};

// Outlives every watcher made here, since its address is handed over as the sink's context. The
// key and button tests empty it before each edge, so what they find belongs to that edge alone.
std::vector<WatchedKey> watched;

// The sink is given the list it records into as its context.
void recordKey(void *context, keys::KeyTransition transition, int virtualKey) {
    // The void pointer carries no type, so each install that uses this sink must pass the address
    // of exactly this kind of vector.
    static_cast<std::vector<WatchedKey> *>(context)->push_back({transition, virtualKey});
}

// Bounds one wait, not a whole test: each press and each release gets its own ten seconds.
constexpr auto waitLimit = std::chrono::seconds(10);

// Waits until the descriptor turns readable; false at the limit.
bool waitReadable(int descriptor, std::chrono::steady_clock::time_point deadline) {
    // The cast drops fractions, so under one millisecond left counts as zero and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A closed connection also wakes poll, which reports hang-ups and errors even when only POLLIN
    // is asked for. The check for time left comes first because a negative timeout would make poll
    // block without limit.
    pollfd ready{descriptor, POLLIN, 0};
    return left.count() > 0 && poll(&ready, 1, static_cast<int>(left.count())) > 0;
}

} // namespace

// Types keys and clicks through XTest and checks that both observers, the watcher and a focused
// window, get each edge. The three are opened once and shared by the key and button tests, which
// send one edge at a time and let waitUntil collect from both sides. The last two tests install
// watchers of their own, so the shared one keeps its connection.
class KeyWatcherX11Test : public QObject {
    Q_OBJECT

    XTestKeyboard keyboard;
    FocusedWindow window;
    std::intptr_t watcher = 0;
    // Gathers what takeKeys hands out over several turns of waitUntil, as one edge may arrive in a
    // later batch than another.
    std::vector<ReceivedKey> received;

    // Reads the watcher and the focused window until done() holds; false at the limit.
    template <typename Done> bool waitUntil(Done done) {
        // Fixed before the loop, so a stream of events that never satisfies done() can't extend
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (true) {
            // Both sides are drained before sleeping: events already read from a socket into a
            // client's queue would not make its descriptor readable again.
            keys::dispatchKeyEvents(watcher);
            for (const ReceivedKey &key : window.takeKeys())
                received.push_back(key);
            if (done())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready[2] = {{keys::keyWatcherDescriptor(watcher), POLLIN, 0},
                               {window.descriptor(), POLLIN, 0}};
            if (left.count() <= 0 || poll(ready, 2, static_cast<int>(left.count())) <= 0)
                return false;
        }
    }

private slots:
    void initTestCase() {
        std::string error;
        QVERIFY2(keyboard.open(error), error.c_str());
        QVERIFY2(window.open(error), error.c_str());
        // Installed before any key is sent, since a watcher can't report what happened earlier.
        watcher = keys::installKeyWatcher(&recordKey, &watched);
        QVERIFY(watcher != 0);
        QVERIFY(keys::keyWatcherDescriptor(watcher) >= 0);
    }

    void cleanupTestCase() { keys::removeKeyWatcher(watcher); }

    void keysReachWatcherAndFocusedWindow_data() {
        QTest::addColumn<qulonglong>("keysym");
        // Modifiers are expected with their side: right Control is 163 rather than the general 17,
        // left Shift 160 rather than 16. Letters use the capital's code, so XK_a gives 65.
        QTest::addColumn<int>("virtualKey");
        QTest::newRow("a") << qulonglong(XK_a) << 65;
        QTest::newRow("7") << qulonglong(XK_7) << 55;
        QTest::newRow("right Control") << qulonglong(XK_Control_R) << 163;
        QTest::newRow("left Shift") << qulonglong(XK_Shift_L) << 160;
        QTest::newRow("F5") << qulonglong(XK_F5) << 116;
        QTest::newRow("keypad 3") << qulonglong(XK_KP_3) << 99;
        QTest::newRow("space") << qulonglong(XK_space) << 32;
        QTest::newRow("Return") << qulonglong(XK_Return) << 13;
        QTest::newRow("left bracket") << qulonglong(XK_bracketleft) << 219;
    }

    void keysReachWatcherAndFocusedWindow() {
        QFETCH(qulonglong, keysym);
        QFETCH(int, virtualKey);
        // The two observers are matched by different numbers: the window by this raw keycode, the
        // watcher by the virtual-key code of the row.
        const unsigned keycode = keyboard.keycodeOf(keysym);
        QVERIFY2(keycode != 0, "the server's keymap has no such key");
        // The release also leaves the key up for the next row.
        for (const bool press : {true, false}) {
            watched.clear();
            received.clear();
            keyboard.send(keycode, press);
            const auto transition = press ? keys::KeyTransition::Down : keys::KeyTransition::Up;
            bool watcherSaw = false;
            bool windowGot = false;
            // The result is not checked here, because the two flags outlive the wait and tell
            // which side missed the edge.
            waitUntil([&] {
                watcherSaw =
                    std::any_of(watched.begin(), watched.end(), [&](const WatchedKey &key) {
                        return key.transition == transition && key.virtualKey == virtualKey;
                    });
                windowGot =
                    std::any_of(received.begin(), received.end(), [&](const ReceivedKey &key) {
                        return key.press == press && key.keycode == keycode;
                    });
                return watcherSaw && windowGot;
            });
            const char *what = press ? "press" : "release";
            QVERIFY2(watcherSaw, qPrintable(QStringLiteral("watcher missed the %1").arg(what)));
            QVERIFY2(windowGot,
                     qPrintable(QStringLiteral("focused window missed the %1").arg(what)));
            // A match among the reports is not enough: a report of any other key fails the row
            // too.
            for (const WatchedKey &key : watched)
                QCOMPARE(key.virtualKey, virtualKey);
        }
        QVERIFY(window.hasFocus());
    }

    // The side buttons come as the Windows codes of back and forward; the clicking buttons and
    // the wheel are never reported. Every click still reaches the window under the pointer.
    void buttonsReachWatcherAndFocusedWindow_data() {
        QTest::addColumn<unsigned>("button");
        QTest::addColumn<int>("virtualKey"); // 0: not reported
        QTest::newRow("back (8)") << 8u << 5;
        QTest::newRow("forward (9)") << 9u << 6;
        QTest::newRow("left (1)") << 1u << 0;
        QTest::newRow("middle (2)") << 2u << 0;
        QTest::newRow("right (3)") << 3u << 0;
        QTest::newRow("wheel (4)") << 4u << 0;
    }

    void buttonsReachWatcherAndFocusedWindow() {
        QFETCH(unsigned, button);
        QFETCH(int, virtualKey);
        // Button events go to the window under the pointer, whereas keys go to the one with the
        // focus.
        keyboard.movePointer(60, 60); // over the focused window
        for (const bool press : {true, false}) {
            watched.clear();
            received.clear();
            keyboard.sendButton(button, press);
            // A marker behind the button: once it is seen, so would the button have been.
            const unsigned marker = keyboard.keycodeOf(XK_Scroll_Lock);
            QVERIFY(marker != 0);
            // Pressed and released along with the button, so the same transition identifies both.
            keyboard.send(marker, press);
            const auto transition = press ? keys::KeyTransition::Down : keys::KeyTransition::Up;
            const bool done = waitUntil([&] {
                const bool markerSeen =
                    std::any_of(watched.begin(), watched.end(), [&](const WatchedKey &key) {
                        // 145 is the virtual-key code of Scroll Lock, the marker.
                        return key.transition == transition && key.virtualKey == 145;
                    });
                const bool windowGot =
                    std::any_of(received.begin(), received.end(), [&](const ReceivedKey &key) {
                        // The keycode field holds the button number for clicks, so the button flag
                        // is needed to tell button 9 from a key with keycode 9.
                        return key.button && key.press == press && key.keycode == button;
                    });
                return markerSeen && windowGot;
            });
            QVERIFY2(done, "the watcher or the window missed the button");
            std::vector<int> reported;
            for (const WatchedKey &key : watched) {
                if (key.virtualKey != 145) {
                    QCOMPARE(int(key.transition), int(transition));
                    reported.push_back(key.virtualKey);
                }
            }
            // Exactly one report per edge for a side button, none for the others: button 8 must
            // leave {5}, button 4 an empty list.
            QCOMPARE(reported, virtualKey ? std::vector<int>{virtualKey} : std::vector<int>{});
        }
        QVERIFY(window.hasFocus());
    }

    void noWatcherWithoutDisplay() {
        const QByteArray display = qgetenv("DISPLAY");
        // The variable is put back before the first check, because a failing QCOMPARE returns at
        // once and would leave later tests without a display.
        unsetenv("DISPLAY");
        const std::intptr_t handle = keys::installKeyWatcher(&recordKey, &watched);
        setenv("DISPLAY", display.constData(), 1);
        QCOMPARE(handle, std::intptr_t(0));
        // With the display back, a missing sink alone must make the installation fail.
        QCOMPARE(keys::installKeyWatcher(nullptr, &watched), std::intptr_t(0));
    }

    // Uses a second server, so stopping it leaves the shared keyboard, window and watcher
    // connected.
    void watcherOutlivesItsServer() {
        XvfbServer server;
        std::string error;
        QVERIFY2(server.start(error), error.c_str());
        const QByteArray display = qgetenv("DISPLAY");
        setenv("DISPLAY", server.display().c_str(), 1);
        const std::intptr_t handle = keys::installKeyWatcher(&recordKey, &watched);
        setenv("DISPLAY", display.constData(), 1);
        QVERIFY(handle != 0);

        server.stop();
        // The connection's end turns the descriptor readable; the watcher then reports itself
        // done instead of ending the process as Xlib would by default.
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        // Turning readable may first mean leftover events, so dispatching goes on until it returns
        // false. At the time limit live stays true and the next check fails.
        bool live = true;
        while (live && waitReadable(keys::keyWatcherDescriptor(handle), deadline))
            live = keys::dispatchKeyEvents(handle);
        QVERIFY(!live);
        // A finished watcher must keep answering false when dispatched again; its handle is still
        // to be removed.
        QVERIFY(!keys::dispatchKeyEvents(handle));
        keys::removeKeyWatcher(handle);
    }
};

// The test object is built inside the callback, so its X connections are made and dropped within
// runWithXvfb's run.
int main(int argc, char **argv) {
    return runWithXvfb([&] {
        KeyWatcherX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "key_watcher_x11_test.moc"
