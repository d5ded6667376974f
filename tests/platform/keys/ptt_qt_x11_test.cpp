// Push-to-talk through the real chain on a private Xvfb: XTest key, the X11 key watcher read on
// the Qt event loop, the hook procedure, and the callback run in a queued task.

#include "voice/ptt/ptt_hook.h"
#include "voice/ptt/ptt_qt.h"
#include "x_key_client.h"
#include "xvfb_server.h"

#include <QCoreApplication>
#include <QTest>

#include <X11/keysym.h>

using namespace ptt;

class PttQtX11Test : public QObject {
    Q_OBJECT

    XTestKeyboard keyboard;
    FocusedWindow window;
    // What the push-to-talk callback received, in order: true for down, false for up.
    QList<bool> edges;
    unsigned rightControl = 0;

    void installRecorder() {
        installPttHook([this](bool down) { edges << down; });
    }

private slots:
    void initTestCase() {
        std::string error;
        QVERIFY2(keyboard.open(error), error.c_str());
        QVERIFY2(window.open(error), error.c_str());
        rightControl = keyboard.keycodeOf(XK_Control_R);
        QVERIFY(rightControl != 0);
        usePlatformKeyWatcher();
        // 163 is the virtual-key code of the right Control key, the same key whose keycode is
        // looked up above. The two must agree, or the typed key would not be the one push-to-talk
        // listens for.
        setPttKeyCodeSource([] { return std::optional<int>(163); });
    }

    void init() { edges.clear(); }

    // Runs after a failed test too, so the next one starts without a hook.
    void cleanup() { removePttHook(); }

    void heldKeyGivesOneEdgeEachWay() {
        installRecorder();
        QVERIFY(_pttHook != 0);
        keyboard.send(rightControl, true);
        // The QTRY macros run the event loop while they wait. A plain compare would fail here,
        // since both the watcher's descriptor and the queued callback need the loop to turn.
        QTRY_COMPARE_WITH_TIMEOUT(edges, QList<bool>{true}, 10000);
        // A second press without a release, as auto-repeat sends, then the release.
        keyboard.send(rightControl, true);
        keyboard.send(rightControl, false);
        // Three key events give two edges. A repeat that got through would show as true, true,
        // false.
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
        QVERIFY(!_pttDown);
    }

    void captureReceivesNextKey() {
        installRecorder();
        int captured = 0;
        // The callback refers to a local variable, so it must be gone before the test returns; the
        // check below confirms that the hook drops it after one key.
        _pttCaptureCallback = [&captured](int virtualKey) { captured = virtualKey; };
        const unsigned f5 = keyboard.keycodeOf(XK_F5);
        keyboard.send(f5, true);
        keyboard.send(f5, false);
        QTRY_COMPARE_WITH_TIMEOUT(captured, 116, 10000);
        QVERIFY(!_pttCaptureCallback);
        // Push-to-talk works again once the capture is over.
        keyboard.send(rightControl, true);
        keyboard.send(rightControl, false);
        // The exact list also shows that F5 left no edge of its own.
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
    }

    void hookCanBeRemovedAndInstalledAgain() {
        installRecorder();
        const std::intptr_t first = _pttHook;
        QVERIFY(first != 0);
        removePttHook();
        QCOMPARE(_pttHook, std::intptr_t(0));
        installRecorder();
        QVERIFY(_pttHook != 0);
        // If the removed hook were still delivering, the edges would come twice.
        keyboard.send(rightControl, true);
        keyboard.send(rightControl, false);
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
    }

    void unavailableWithoutDisplay() {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        installRecorder();
        // DISPLAY is put back before the checks, which return from the test when they fail.
        qputenv("DISPLAY", display);
        QCOMPARE(_pttHook, std::intptr_t(0));
        // The callback stays registered although no watcher could be installed.
        QVERIFY(_pttCallback);
        // A later installation tries again.
        installRecorder();
        QVERIFY(_pttHook != 0);
    }

    void cleanupTestCase() { QVERIFY(window.hasFocus()); }
};

int main(int argc, char **argv) {
    // The application is created inside the body, after DISPLAY is set, and is destroyed before
    // the server stops. It supplies the event loop the watcher is read on.
    return runWithXvfb([&] {
        QCoreApplication app(argc, argv);
        PttQtX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "ptt_qt_x11_test.moc"
