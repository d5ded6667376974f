// Push-to-talk through the real chain on a private Xvfb: XTest key, the X11 key watcher read on
// the Qt event loop, the hook procedure, and the callback run in a queued task.

#include "platform/keys/push_to_talk.h"
#include "x_key_client.h"
#include "xvfb_server.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include <X11/keysym.h>

// The keyboard and the window stay open for the whole run, while each test gets a new PushToTalk
// and an empty edge list.
class PushToTalkX11Test : public QObject {
    Q_OBJECT

    XTestKeyboard keyboard;
    FocusedWindow window;
    // What the callback was told, in order: true for down, false for up.
    QList<bool> edges;
    unsigned rightControl = 0;
    // Read through the key code source, so a test can change the push-to-talk key while the hook
    // is installed.
    std::optional<int> pttKey;
    std::unique_ptr<PushToTalk> ptt;

    void installRecorder() {
        ptt->installPttHook([this](bool down) { edges << down; });
    }

private slots:
    void initTestCase() {
        std::string error;
        QVERIFY2(keyboard.open(error), error.c_str());
        QVERIFY2(window.open(error), error.c_str());
        // Keycodes depend on the server's keymap, so the key is looked up by its symbol.
        rightControl = keyboard.keycodeOf(XK_Control_R);
        QVERIFY(rightControl != 0);
    }

    void init() {
        edges.clear();
        // The number under which the right Control key has to reach the hook: the tests send that
        // key and expect edges for it.
        pttKey = 163;
        ptt = std::make_unique<PushToTalk>();
        ptt->setKeyCodeSource([this] { return pttKey; });
    }

    void cleanup() { ptt.reset(); }

    void heldKeyGivesOneEdgeEachWay() {
        installRecorder();
        QVERIFY(ptt->available());
        QSignalSpy told(ptt.get(), &PushToTalk::keyEdge);
        keyboard.send(rightControl, true);
        // Waits for the first edge before pressing again, so the second press meets a key already
        // known to be down.
        QTRY_COMPARE_WITH_TIMEOUT(edges, QList<bool>{true}, 10000);
        // A second press without a release, as auto-repeat sends, then the release.
        keyboard.send(rightControl, true);
        keyboard.send(rightControl, false);
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
        QVERIFY(!ptt->keyDown());
        // Three key events, two signals: the repeated press told nothing.
        QCOMPARE(told.size(), 2);
    }

    void captureReceivesNextKey() {
        installRecorder();
        std::optional<int> captured;
        bool done = false;
        // A lambda's captures live in the lambda object, not in the coroutine, so it needs a name
        // that lasts until done. Called as a temporary, it would resume with dangling references.
        auto capture = [&]() -> QCoro::Task<> {
            captured = co_await ptt->captureKey();
            done = true;
        };
        capture();
        const unsigned f5 = keyboard.keycodeOf(XK_F5);
        keyboard.send(f5, true);
        keyboard.send(f5, false);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        // F5 arrives as 116, the same kind of number that the key code source returns, not as an X
        // keycode.
        QCOMPARE(captured, std::optional<int>(116));
        QVERIFY(!ptt->capturing());
        // Push-to-talk works again once the capture is over.
        keyboard.send(rightControl, true);
        keyboard.send(rightControl, false);
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
    }

    // The settings page's capture takes a side button of the mouse, never a clicking button, and
    // that button then works as the push-to-talk key.
    void sideButtonIsCapturedAndPushes() {
        installRecorder();
        std::optional<int> captured;
        bool done = false;
        auto capture = [&]() -> QCoro::Task<> {
            captured = co_await ptt->captureKey();
            done = true;
        };
        capture();
        // Button events go to the window under the pointer, whereas keys follow the focus. The
        // window was created at 10,10 with 200 by 150 pixels, so 60,60 lies inside it.
        keyboard.movePointer(60, 60); // over the focused window
        // The clicking buttons 1, 3 and 2 go down first and must be passed over, so the capture
        // ends with button 9, which is key 6.
        for (const unsigned button : {1u, 3u, 2u, 9u})
            keyboard.sendButton(button, true);
        for (const unsigned button : {9u, 2u, 3u, 1u})
            keyboard.sendButton(button, false);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(captured, std::optional<int>(6));

        // From here button 9 is the push-to-talk key. Button 8 goes down and up while 9 is held
        // and must add no edge, so the list is just one down and one up.
        pttKey = captured;
        keyboard.sendButton(9, true);
        keyboard.sendButton(8, true);
        keyboard.sendButton(8, false);
        keyboard.sendButton(9, false);
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
        // The window under the pointer got every click.
        std::vector<unsigned> clicks;
        // takeKeys() empties the queue on each call, so clicks gathers the presses over the
        // retries. Six are due: 1, 3, 2, 9 from the capture, then 9 and 8, which shows that the
        // captured button still reached the window.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const ReceivedKey &event : window.takeKeys()) {
                    if (event.button && event.press)
                        clicks.push_back(event.keycode);
                }
                return clicks.size() >= 6;
            }(),
            10000);
        QCOMPARE(clicks, (std::vector<unsigned>{1, 3, 2, 9, 9, 8}));
    }

    void hookCanBeRemovedAndInstalledAgain() {
        installRecorder();
        QVERIFY(ptt->available());
        ptt->removePttHook();
        QVERIFY(!ptt->available());
        installRecorder();
        QVERIFY(ptt->available());
        keyboard.send(rightControl, true);
        keyboard.send(rightControl, false);
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
    }

    void unavailableWithoutDisplay() {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        installRecorder();
        // Restored before the first check, because a failing QVERIFY leaves the function and the
        // later tests would then have no display.
        qputenv("DISPLAY", display);
        QVERIFY(!ptt->available());
        // A later installation tries again.
        QSignalSpy availability(ptt.get(), &PushToTalk::availableChanged);
        installRecorder();
        QVERIFY(ptt->available());
        // The spy was made after the failed installation, so it counts only the change to
        // available.
        QCOMPARE(availability.size(), 1);
    }

    // Holds only if nothing in the run, the key watcher included, took the focus from the window.
    void cleanupTestCase() { QVERIFY(window.hasFocus()); }
};

int main(int argc, char **argv) {
    // The application and the test are built inside the body, when DISPLAY already names the
    // private server.
    return runWithXvfb([&] {
        QCoreApplication app(argc, argv);
        PushToTalkX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "push_to_talk_x11_test.moc"
