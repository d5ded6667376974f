// The push-to-talk hook fed key events as the watchers deliver them, with a test backend and
// the event loop's queue run by hand, so every edge of the procedure is seen in order.

#include "platform/keys/ptt_hook.h"

#include <QTest>

#include <deque>
#include <memory>

using namespace keys;

// Drives a PttHook through its public entry points while the fixture plays the backend, the key
// setting and the event loop. Events go through feed() into the hook's key procedure; what the
// hook queues waits in tasks until runTasks() runs it, and the callbacks then write to log. The
// keyEvents rows are small scripts carried out by step() and judged by the log and the final key
// state. The remaining tests follow handles and installation counts instead.
class PttHookTest : public QObject {
    Q_OBJECT

    std::deque<std::function<void()>> tasks;
    QStringList log;
    // Read by the hook through the source set in init(), so a change here counts from the next
    // read without telling the hook. Empty means no key is assigned.
    std::optional<int> keyCode;
    // Counts calls of the backend, not of installPttHook, which may leave an existing hook in
    // place.
    int installs = 0;
    std::intptr_t nextHandle = 41; // what the backend returns; 0 is a failure
    // Handles passed to the backend's removal, in order.
    QList<std::intptr_t> removed;
    // Declared last and so destroyed first, while the members its lambdas refer to still exist.
    std::unique_ptr<PttHook> hook;

    // Also runs tasks queued by other tasks. The limit of 1000 turns an endless chain into a
    // failure rather than a hang.
    void runTasks() {
        for (int i = 0; i < 1000 && !tasks.empty(); ++i) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
        QVERIFY(tasks.empty());
    }

    // The name is copied into the callback, so the log shows which of several installed callbacks
    // received an edge.
    PttCallback recorder(const QString &name) {
        return [this, name](bool down) { log << name + (down ? " down" : " up"); };
    }

    // Raw message numbers pass through transitionOfKeyMessage first, so the scripts cover that
    // mapping as well as the procedure.
    void feed(std::uintptr_t message, int virtualKey) {
        hook->_pttKeyboardProc(transitionOfKeyMessage(message), virtualKey);
    }

    // One step of a scenario: "key N" or "key none" assigns the push-to-talk key; "down N",
    // "up N", "sysdown N", "sysup N" and "msg M N" feed the hook's messages 256, 257, 260, 261
    // and M for key N; "install NAME" installs a callback logging "NAME down" and "NAME up";
    // "clear" clears the callback; "capture" starts a capture logging "capture N", "uncapture"
    // cancels it; "remove" removes the hook; "run" runs the queued tasks; "mark" logs "mark".
    void step(const QString &text) {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        // A missing or malformed number reads as 0 without an error; only an unknown verb fails
        // the test.
        const auto number = [&words](int i) { return words.value(i).toInt(); };
        if (verb == u"key")
            keyCode = words.value(1) == u"none" ? std::nullopt : std::optional<int>(number(1));
        else if (verb == u"down")
            feed(keyDownMessage, number(1));
        else if (verb == u"up")
            feed(keyUpMessage, number(1));
        else if (verb == u"sysdown")
            feed(sysKeyDownMessage, number(1));
        else if (verb == u"sysup")
            feed(sysKeyUpMessage, number(1));
        else if (verb == u"msg")
            feed(static_cast<std::uintptr_t>(number(1)), number(2));
        else if (verb == u"install")
            hook->installPttHook(recorder(words.value(1)));
        else if (verb == u"clear")
            hook->installPttHook(nullptr);
        else if (verb == u"capture")
            hook->setCaptureCallback(
                [this](int vk) { log << QStringLiteral("capture %1").arg(vk); });
        else if (verb == u"uncapture")
            hook->setCaptureCallback(nullptr);
        else if (verb == u"remove")
            hook->removePttHook();
        else if (verb == u"run")
            runTasks();
        else if (verb == u"mark")
            log << QStringLiteral("mark");
        else
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + text));
    }

private slots:
    // Qt Test calls this before each data row too, so no held key, queued task or handle carries
    // over between scripts.
    void init() {
        tasks.clear();
        log.clear();
        keyCode.reset();
        installs = 0;
        nextHandle = 41;
        removed.clear();
        // The install function reads nextHandle when called, which lets a test change the outcome
        // between two installations.
        hook = std::make_unique<PttHook>(
            PttHook::Backend{[this](PttHook &) {
                                 ++installs;
                                 return nextHandle;
                             },
                             [this](std::intptr_t handle) { removed << handle; }},
            [this](std::function<void()> task) { tasks.push_back(std::move(task)); });
        hook->setKeyCodeSource([this] { return keyCode; });
    }

    void cleanup() { hook.reset(); }

    // Steps are separated by semicolons. Tasks still queued after the last step are run before the
    // log is compared, so most rows need no "run".
    void keyEvents_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expectedLog");
        QTest::addColumn<bool>("expectedDown");

        // The repeated downs stand for a held key's auto-repeat: only the first is an edge.
        QTest::newRow("held key opens once and closes once")
            << "install ptt; key 65; down 65; down 65; down 65; down 65; up 65"
            << "ptt down; ptt up" << false;
        QTest::newRow("with Alt held the system messages count")
            << "install ptt; key 65; sysdown 65; sysdown 65; sysup 65"
            << "ptt down; ptt up" << false;
        QTest::newRow("pressed plainly, released with Alt")
            << "install ptt; key 162; down 162; sysup 162"
            << "ptt down; ptt up" << false;
        // Message 512 is no key message, so it is ignored even with the right key code. The up
        // without an earlier down logs nothing either.
        QTest::newRow("other keys and other messages pass by")
            << "install ptt; key 65; down 66; up 66; msg 512 65; up 65; down 65"
            << "ptt down" << true;
        QTest::newRow("no key assigned") << "install ptt; key none; down 65; up 65; key 65; down 65"
                                         << "ptt down" << true;
        // The first mark comes before "ptt down" although the key went down earlier, because the
        // callback waits for "run".
        QTest::newRow("callbacks run in queued tasks only")
            << "install ptt; key 65; down 65; mark; run; up 65; mark"
            << "mark; ptt down; mark; ptt up" << false;
        // Had the first press been tracked, its release would have gone unheard as in the next
        // row, and the last down would pass for a repeat and log nothing.
        QTest::newRow("press without a callback is not tracked")
            << "key 65; down 65; up 65; install ptt; down 65"
            << "ptt down" << true;
        // The queued down still reaches the callback cleared before "run". The release during the
        // gap is missed, so the next down 65 counts as a repeat and only the up is logged.
        QTest::newRow("release while nothing listens stays held")
            << "install ptt; key 65; down 65; clear; up 65; run; mark; install ptt; down 65; "
               "up 65"
            << "ptt down; mark; ptt up" << false;
        // Each edge keeps the callback installed when it happened: the first down goes to ptt, the
        // next two edges to other, and third gets none.
        QTest::newRow("queued edge goes to the callback taken")
            << "install ptt; key 65; down 65; install other; up 65; down 65; install third"
            << "ptt down; other up; other down" << true;
        // The up and message 512 leave the capture waiting; down 66 ends it, and key 65 works as
        // usual afterwards.
        QTest::newRow("capture takes the next key-down only")
            << "install ptt; key 65; capture; up 66; msg 512 66; down 66; up 66; down 65; up 65"
            << "capture 66; ptt down; ptt up" << false;
        // The captured press never marks the key as held, so its release is no edge and the next
        // down opens normally.
        QTest::newRow("capture of the push-to-talk key ignores its release")
            << "install ptt; key 65; capture; down 65; up 65; down 65"
            << "capture 65; ptt down" << true;
        // The release during the capture is not seen, so the key stays held until the second up
        // 65, after key 67 has ended the capture.
        QTest::newRow("push-to-talk waits during a capture")
            << "install ptt; key 65; down 65; capture; up 65; sysdown 67; up 65"
            << "ptt down; capture 67; ptt up" << false;
        QTest::newRow("capture with Alt and no push-to-talk callback")
            << "capture; sysdown 164; down 165"
            << "capture 164" << false;
        QTest::newRow("cancelled capture") << "install ptt; key 65; capture; uncapture; down 65"
                                           << "ptt down" << true;
        // The receiver goes into the queued task at the key-down, so cancelling afterwards does
        // not stop its delivery.
        QTest::newRow("capture receiver taken at the key-down") << "capture; down 66; uncapture"
                                                                << "capture 66" << false;
        // A capture that survived the removal would log "capture 65" for one of the later downs.
        QTest::newRow("remove ends capture and push-to-talk")
            << "install ptt; key 65; capture; remove; down 65; install ptt; down 65"
            << "ptt down" << true;
        // Unlike clearing the callback, removal resets the held state, so the second down is a new
        // edge and two downs appear with no up between.
        QTest::newRow("remove forgets a held key")
            << "install ptt; key 65; down 65; remove; install ptt; down 65"
            << "ptt down; ptt down" << true;
    }

    void keyEvents() {
        QFETCH(QString, steps);
        QFETCH(QString, expectedLog);
        QFETCH(bool, expectedDown);
        for (const QString &text : steps.split(QLatin1Char(';'))) {
            step(text.trimmed());
            // A failure inside step() returns from step() only, so the loop has to stop by itself.
            if (QTest::currentTestFailed())
                return;
        }
        runTasks();
        QCOMPARE(log.join(QStringLiteral("; ")), expectedLog);
        QCOMPARE(hook->keyDown(), expectedDown);
        // Applies to every row: a script must end with its capture delivered, cancelled or
        // removed.
        QVERIFY(!hook->capturing());
    }

    void secondInstallOnlyReplacesCallback() {
        keyCode = 65;
        hook->installPttHook(recorder(QStringLiteral("first")));
        QCOMPARE(hook->hook(), std::intptr_t(41));
        // A second backend call would show up as handle 42 and a count of 2.
        nextHandle = 42;
        hook->installPttHook(recorder(QStringLiteral("second")));
        QCOMPARE(installs, 1);
        QCOMPARE(hook->hook(), std::intptr_t(41));
        step(QStringLiteral("down 65"));
        runTasks();
        QCOMPARE(log, QStringList{QStringLiteral("second down")});
    }

    // A handle of 0 counts as not installed, so the next call asks the backend again, while the
    // callback is kept from the first attempt.
    void failedInstallIsRetried() {
        nextHandle = 0;
        hook->installPttHook(recorder(QStringLiteral("ptt")));
        QCOMPARE(hook->hook(), std::intptr_t(0));
        QVERIFY(hook->hasCallback());
        nextHandle = 7;
        hook->installPttHook(recorder(QStringLiteral("ptt")));
        QCOMPARE(installs, 2);
        QCOMPARE(hook->hook(), std::intptr_t(7));
    }

    void withoutBackendNothingIsInstalled() {
        // Replaces the hook from init() with one that has neither backend functions nor a queue;
        // installing and removing must both get by without them.
        hook = std::make_unique<PttHook>(PttHook::Backend{}, nullptr);
        hook->installPttHook(recorder(QStringLiteral("ptt")));
        QCOMPARE(hook->hook(), std::intptr_t(0));
        hook->removePttHook();
        QVERIFY(removed.isEmpty());
    }

    void removeReleasesHookAndClearsAll() {
        keyCode = 65;
        hook->installPttHook(recorder(QStringLiteral("ptt")));
        // No tasks are run here: the held state changes with the event itself, not with the queued
        // callback.
        step(QStringLiteral("down 65"));
        step(QStringLiteral("capture"));
        QVERIFY(hook->keyDown());
        hook->removePttHook();
        QCOMPARE(removed, QList<std::intptr_t>{41});
        QCOMPARE(hook->hook(), std::intptr_t(0));
        QVERIFY(!hook->hasCallback());
        QVERIFY(!hook->capturing());
        QVERIFY(!hook->keyDown());
    }

    // Events are fed straight to the procedure, so a key can be held and a capture started even
    // with handle 0. Removal must clear both without calling the backend.
    void removeWithoutHookStillClears() {
        nextHandle = 0; // the installation fails: no hook, but the callback is kept
        keyCode = 65;
        hook->installPttHook(recorder(QStringLiteral("ptt")));
        step(QStringLiteral("down 65"));
        step(QStringLiteral("capture"));
        QVERIFY(hook->keyDown());
        hook->removePttHook();
        QVERIFY(removed.isEmpty());
        QCOMPARE(hook->hook(), std::intptr_t(0));
        QVERIFY(!hook->hasCallback());
        QVERIFY(!hook->capturing());
        QVERIFY(!hook->keyDown());
    }
};

// No application object is created, as the tests run the queue themselves and need no event loop.
QTEST_APPLESS_MAIN(PttHookTest)
#include "ptt_hook_test.moc"
