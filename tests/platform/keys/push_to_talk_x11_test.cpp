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

class PushToTalkX11Test : public QObject {
    Q_OBJECT

    XTestKeyboard keyboard;
    FocusedWindow window;
    QList<bool> edges;
    unsigned rightControl = 0;
    std::unique_ptr<PushToTalk> ptt;

    void installRecorder() {
        ptt->installPttHook([this](bool down) { edges << down; });
    }

private slots:
    void initTestCase() {
        std::string error;
        QVERIFY2(keyboard.open(error), error.c_str());
        QVERIFY2(window.open(error), error.c_str());
        rightControl = keyboard.keycodeOf(XK_Control_R);
        QVERIFY(rightControl != 0);
    }

    void init() {
        edges.clear();
        ptt = std::make_unique<PushToTalk>();
        ptt->setKeyCodeSource([] { return std::optional<int>(163); });
    }

    void cleanup() { ptt.reset(); }

    void heldKeyGivesOneEdgeEachWay() {
        installRecorder();
        QVERIFY(ptt->available());
        QSignalSpy told(ptt.get(), &PushToTalk::keyEdge);
        keyboard.send(rightControl, true);
        QTRY_COMPARE_WITH_TIMEOUT(edges, QList<bool>{true}, 10000);
        // A second press without a release, as auto-repeat sends, then the release.
        keyboard.send(rightControl, true);
        keyboard.send(rightControl, false);
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
        QVERIFY(!ptt->keyDown());
        QCOMPARE(told.size(), 2);
    }

    void captureReceivesNextKey() {
        installRecorder();
        std::optional<int> captured;
        bool done = false;
        auto capture = [&]() -> QCoro::Task<> {
            captured = co_await ptt->captureKey();
            done = true;
        };
        capture();
        const unsigned f5 = keyboard.keycodeOf(XK_F5);
        keyboard.send(f5, true);
        keyboard.send(f5, false);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(captured, std::optional<int>(116));
        QVERIFY(!ptt->capturing());
        // Push-to-talk works again once the capture is over.
        keyboard.send(rightControl, true);
        keyboard.send(rightControl, false);
        QTRY_COMPARE_WITH_TIMEOUT(edges, (QList<bool>{true, false}), 10000);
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
        qputenv("DISPLAY", display);
        QVERIFY(!ptt->available());
        // A later installation tries again.
        QSignalSpy availability(ptt.get(), &PushToTalk::availableChanged);
        installRecorder();
        QVERIFY(ptt->available());
        QCOMPARE(availability.size(), 1);
    }

    void cleanupTestCase() { QVERIFY(window.hasFocus()); }
};

int main(int argc, char **argv) {
    return runWithXvfb([&] {
        QCoreApplication app(argc, argv);
        PushToTalkX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "push_to_talk_x11_test.moc"
