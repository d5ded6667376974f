// The process's push-to-talk object on a test key watcher: key capture as a task (delivered,
// cancelled, or ended with the hook or the object) and the edges it tells.

#include "platform/keys/push_to_talk.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using keys::KeyTransition;
using namespace Qt::Literals::StringLiterals;

namespace {

// The outcome of one captureKey() as it arrives.
struct Captured {
    // Set after key, so once done is true the key is final, and an empty key then means the
    // capture ended without one.
    bool done = false;
    std::optional<int> key;
};

// The record is passed by value, so the coroutine holds a share of it and can still write the
// outcome after the push-to-talk object is gone. Past the co_await it touches only the record,
// never ptt.
QCoro::Task<> capture(PushToTalk &ptt, std::shared_ptr<Captured> into) {
    into->key = co_await ptt.captureKey();
    into->done = true;
}

} // namespace

class PushToTalkTest : public QObject {
    Q_OBJECT

    std::intptr_t nextHandle = 5;
    std::unique_ptr<PushToTalk> ptt;

    // Calls the hook procedure directly, down then up, with no event loop run in between.
    void press(int virtualKey) {
        ptt->hook()._pttKeyboardProc(KeyTransition::Down, virtualKey);
        ptt->hook()._pttKeyboardProc(KeyTransition::Up, virtualKey);
    }

    // The returned task is dropped on purpose: a QCoro task starts running when called and carries
    // on without its task object, so capturing() is already true when this returns.
    std::shared_ptr<Captured> startCapture() {
        auto captured = std::make_shared<Captured>();
        capture(*ptt, captured);
        return captured;
    }

private slots:
    void init() {
        // Put back before each test because availabilityFollowsTheHook changes it. The backend
        // reads it at each installation, and 0 stands for a watcher that did not start.
        nextHandle = 5;
        ptt = std::make_unique<PushToTalk>(keys::PttHook::Backend{
            [this](keys::PttHook &) { return nextHandle; }, [](std::intptr_t) {}});
        // 65 is the push-to-talk key here; the other keys pressed, 66, 70 and 71, are not.
        ptt->setKeyCodeSource([] { return std::optional<int>(65); });
    }

    void cleanup() { ptt.reset(); }

    // What ends a capture, and with which key.
    void captureEnds_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("endsAtOnce"); // before the event loop runs
        QTest::addColumn<std::optional<int>>("key");
        QTest::newRow("next key-down") << "press" << false << std::optional<int>(70);
        QTest::newRow("cancelled") << "cancel" << true << std::optional<int>();
        // The key-down has already settled the result and only its delivery waits for the event
        // loop, so the later cancel changes nothing and 70 still arrives.
        QTest::newRow("key already pressed, then cancelled")
            << "press cancel" << false << std::optional<int>(70);
        QTest::newRow("a new capture") << "capture" << true << std::optional<int>();
        QTest::newRow("hook removed") << "remove" << true << std::optional<int>();
        QTest::newRow("object gone") << "destroy" << true << std::optional<int>();
        // Unlike a cancel, destroying the object drops a key that is not delivered yet: the
        // capture ends at once and empty.
        QTest::newRow("object gone with the key on its way")
            << "press destroy" << true << std::optional<int>();
    }

    void captureEnds() {
        QFETCH(QString, ending);
        QFETCH(bool, endsAtOnce);
        QFETCH(std::optional<int>, key);
        ptt->installPttHook([](bool) {});
        const auto first = startCapture();
        QVERIFY(ptt->capturing());
        std::shared_ptr<Captured> second;
        // The steps run back to back without the event loop, so the comparison after them sees
        // only what ended synchronously. With "press cancel" done is still false there, and 70
        // comes in the wait that follows.
        for (const QString &step : ending.split(u' ')) {
            if (step == u"press")
                press(70);
            else if (step == u"cancel")
                ptt->cancelCapture();
            else if (step == u"capture")
                second = startCapture();
            else if (step == u"remove")
                ptt->removePttHook();
            else if (step == u"destroy")
                ptt.reset();
        }
        QCOMPARE(first->done, endsAtOnce);
        QTRY_VERIFY(first->done);
        QCOMPARE(first->key, key);
        if (second) { // the new capture waits for its own key
            QVERIFY(!second->done);
            press(71);
            QTRY_VERIFY(second->done);
            QCOMPARE(second->key, std::optional<int>(71));
        }
        // The rows with "destroy" leave ptt null.
        if (ptt)
            QVERIFY(!ptt->capturing());
    }

    void edgesAreSignalledBeforeTheCallback() {
        QStringList order;
        connect(ptt.get(), &PushToTalk::keyEdge, this,
                [&order](bool down) { order << (down ? u"signal down"_s : u"signal up"_s); });
        ptt->installPttHook(
            [&order](bool down) { order << (down ? u"callback down"_s : u"callback up"_s); });
        press(65);
        press(66); // not the push-to-talk key
        QTRY_COMPARE(order.size(), 4);
        // The wait stops at the fourth entry. One more round of the event loop lets a stray entry
        // from key 66 show up before the list is compared.
        QCoreApplication::processEvents();
        QCOMPARE(order, (QStringList{u"signal down"_s, u"callback down"_s, u"signal up"_s,
                                     u"callback up"_s}));
    }

    void availabilityFollowsTheHook() {
        QSignalSpy changed(ptt.get(), &PushToTalk::availableChanged);
        nextHandle = 0; // the watcher cannot start
        ptt->installPttHook([](bool) {});
        QVERIFY(!ptt->available());
        // Going from unavailable to unavailable is no change and sends no signal. The start with
        // handle 9 gives the first signal and the removal the second.
        QCOMPARE(changed.size(), 0);
        nextHandle = 9;
        ptt->installPttHook([](bool) {});
        QVERIFY(ptt->available());
        QCOMPARE(changed.size(), 1);
        ptt->removePttHook();
        QVERIFY(!ptt->available());
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(PushToTalkTest)
#include "push_to_talk_test.moc"
