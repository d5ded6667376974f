// The push-to-talk hook fed key events as the watchers deliver them, with a test backend and
// the event loop's queue run by hand, so every edge of the procedure is seen in order.

#include "voice/ptt/ptt_hook.h"

#include <QTest>

#include <deque>

using namespace ptt;

// Replaces what surrounds the hook with members of this class: the backend, the task queue and the
// source of the key code. The hook's own state (_pttHook, _pttCallback, _pttCaptureCallback,
// _pttDown) is global and outlives a single test, so init() has to reset it.
class PttHookTest : public QObject {
    Q_OBJECT

    std::deque<std::function<void()>> tasks;
    QStringList log;
    std::optional<int> keyCode;
    int installs = 0;
    std::intptr_t nextHandle = 41; // what the backend returns; 0 is a failure
    // Handles the backend was asked to release, in order.
    QList<std::intptr_t> removed;

    void runTasks() {
        // The limit turns a task that keeps posting itself into a failure instead of an endless
        // loop.
        for (int i = 0; i < 1000 && !tasks.empty(); ++i) {
            auto task = std::move(tasks.front());
            // Taken off before it runs, so whatever it posts lines up behind the tasks already
            // waiting.
            tasks.pop_front();
            task();
        }
        QVERIFY(tasks.empty());
    }

    // Each callback carries its own name, so the log shows which one received an edge.
    PttCallback recorder(const QString &name) {
        return [this, name](bool down) { log << name + (down ? " down" : " up"); };
    }

    void feed(std::uintptr_t message, int virtualKey) {
        // Goes through the message mapping, so scenarios also cover numbers that are no key event,
        // such as 512.
        _pttKeyboardProc(keys::transitionOfKeyMessage(message), virtualKey);
    }

    // One step of a scenario: "key N" or "key none" assigns the push-to-talk key; "down N",
    // "up N", "sysdown N", "sysup N" and "msg M N" feed the hook's messages 256, 257, 260, 261
    // and M for key N; "install NAME" installs a callback logging "NAME down" and "NAME up";
    // "clear" clears the callback; "capture" starts a capture logging "capture N", "uncapture"
    // cancels it; "remove" removes the hook; "run" runs the queued tasks; "mark" logs "mark".
    void step(const QString &text) {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        // A missing or non-numeric word counts as 0.
        const auto number = [&words](int i) { return words.value(i).toInt(); };
        if (verb == u"key")
            keyCode = words.value(1) == u"none" ? std::nullopt : std::optional<int>(number(1));
        else if (verb == u"down")
            feed(keys::keyDownMessage, number(1));
        else if (verb == u"up")
            feed(keys::keyUpMessage, number(1));
        else if (verb == u"sysdown")
            feed(keys::sysKeyDownMessage, number(1));
        else if (verb == u"sysup")
            feed(keys::sysKeyUpMessage, number(1));
        else if (verb == u"msg")
            feed(static_cast<std::uintptr_t>(number(1)), number(2));
        else if (verb == u"install")
            installPttHook(recorder(words.value(1)));
        else if (verb == u"clear")
            _pttCallback = nullptr;
        else if (verb == u"capture")
            _pttCaptureCallback = [this](int vk) { log << QStringLiteral("capture %1").arg(vk); };
        else if (verb == u"uncapture")
            _pttCaptureCallback = nullptr;
        else if (verb == u"remove")
            removePttHook();
        else if (verb == u"run")
            runTasks();
        else if (verb == u"mark")
            log << QStringLiteral("mark");
        else
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + text));
    }

private slots:
    void init() {
        tasks.clear();
        log.clear();
        keyCode.reset();
        installs = 0;
        nextHandle = 41;
        removed.clear();
        // Set again for each test, because withoutBackendNothingIsInstalled() leaves an empty
        // backend behind.
        setPttHookBackend({[this] {
                               ++installs;
                               return nextHandle;
                           },
                           [this](std::intptr_t hook) { removed << hook; }});
        // Tasks are stored, not run, which lets a scenario act between a key event and its
        // callback.
        setPttPost([this](std::function<void()> task) { tasks.push_back(std::move(task)); });
        setPttKeyCodeSource([this] { return keyCode; });
        // Clears the hook's globals. A handle still held would be released through the new backend
        // and recorded, hence the second clearing of `removed`.
        removePttHook();
        removed.clear();
    }

    void cleanup() { removePttHook(); }

    // Steps are separated by semicolons. The log is compared after the remaining tasks have run,
    // so a row needs "run" only where the moment matters; expectedDown is _pttDown at the end.
    void keyEvents_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expectedLog");
        QTest::addColumn<bool>("expectedDown");

        // Repeated key-downs of a held key make no new edge: four of them log a single "ptt down".
        QTest::newRow("held key opens once and closes once")
            << "install ptt; key 65; down 65; down 65; down 65; down 65; up 65"
            << "ptt down; ptt up" << false;
        QTest::newRow("with Alt held the system messages count")
            << "install ptt; key 65; sysdown 65; sysdown 65; sysup 65"
            << "ptt down; ptt up" << false;
        // Messages 256 and 261 pair up although they belong to different families.
        QTest::newRow("pressed plainly, released with Alt")
            << "install ptt; key 162; down 162; sysup 162"
            << "ptt down; ptt up" << false;
        // The "up 65" before any press logs nothing, as the key was not held.
        QTest::newRow("other keys and other messages pass by")
            << "install ptt; key 65; down 66; up 66; msg 512 65; up 65; down 65"
            << "ptt down" << true;
        // The press made while no key was assigned is not remembered, so the later one is a fresh
        // edge.
        QTest::newRow("no key assigned") << "install ptt; key none; down 65; up 65; key 65; down 65"
                                         << "ptt down" << true;
        // "mark" logs directly while the edge waits in the queue, so it comes before "ptt down"
        // although the key went down first.
        QTest::newRow("callbacks run in queued tasks only")
            << "install ptt; key 65; down 65; mark; run; up 65; mark"
            << "mark; ptt down; mark; ptt up" << false;
        QTest::newRow("press without a callback is not tracked")
            << "key 65; down 65; up 65; install ptt; down 65"
            << "ptt down" << true;
        // The release goes unseen after "clear", so _pttDown stays true. After the new install,
        // "down 65" therefore counts as a repeat and just the following "up 65" logs.
        QTest::newRow("release while nothing listens stays held")
            << "install ptt; key 65; down 65; clear; up 65; run; mark; install ptt; down 65; "
               "up 65"
            << "ptt down; mark; ptt up" << false;
        // An edge is bound to the callback present when the key moved. "other" gets the release
        // and the second press, while "third" gets nothing, though it was installed before the
        // queue ran.
        QTest::newRow("queued edge goes to the callback taken")
            << "install ptt; key 65; down 65; install other; up 65; down 65; install third"
            << "ptt down; other up; other down" << true;
        // Neither a release nor message 512 ends the capture; the key-down of 66 does, and
        // push-to-talk works again from then on.
        QTest::newRow("capture takes the next key-down only")
            << "install ptt; key 65; capture; up 66; msg 512 66; down 66; up 66; down 65; up 65"
            << "capture 66; ptt down; ptt up" << false;
        // The capture swallowed the press, so _pttDown stayed false and the release has nothing to
        // close.
        QTest::newRow("capture of the push-to-talk key ignores its release")
            << "install ptt; key 65; capture; down 65; up 65; down 65"
            << "capture 65; ptt down" << true;
        // The first "up 65" is lost to the capture and the key still counts as held; the second,
        // after key 67 has ended the capture, logs "ptt up".
        QTest::newRow("push-to-talk waits during a capture")
            << "install ptt; key 65; down 65; capture; up 65; sysdown 67; up 65"
            << "ptt down; capture 67; ptt up" << false;
        QTest::newRow("capture with Alt and no push-to-talk callback")
            << "capture; sysdown 164; down 165"
            << "capture 164" << false;
        QTest::newRow("cancelled capture") << "install ptt; key 65; capture; uncapture; down 65"
                                           << "ptt down" << true;
        // The receiver is taken at the key-down, so cancelling afterwards does not withdraw the
        // queued report.
        QTest::newRow("capture receiver taken at the key-down") << "capture; down 66; uncapture"
                                                                << "capture 66" << false;
        QTest::newRow("remove ends capture and push-to-talk")
            << "install ptt; key 65; capture; remove; down 65; install ptt; down 65"
            << "ptt down" << true;
        // No "ptt up" comes between the two presses: removal resets _pttDown without reporting a
        // release. The first edge, already queued, is still delivered after the removal.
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
            // QFAIL inside step() leaves only step(), so an unknown verb has to be noticed here.
            if (QTest::currentTestFailed())
                return;
        }
        runTasks();
        QCOMPARE(log.join(QStringLiteral("; ")), expectedLog);
        QCOMPARE(_pttDown, expectedDown);
        // Each row must also end with no capture pending.
        QVERIFY(!_pttCaptureCallback);
    }

    void secondInstallOnlyReplacesCallback() {
        keyCode = 65;
        installPttHook(recorder(QStringLiteral("first")));
        QCOMPARE(_pttHook, std::intptr_t(41));
        // A second call to the backend would show as handle 42 and a count of 2.
        nextHandle = 42;
        installPttHook(recorder(QStringLiteral("second")));
        QCOMPARE(installs, 1);
        QCOMPARE(_pttHook, std::intptr_t(41));
        step(QStringLiteral("down 65"));
        runTasks();
        QCOMPARE(log, QStringList{QStringLiteral("second down")});
    }

    void failedInstallIsRetried() {
        nextHandle = 0;
        installPttHook(recorder(QStringLiteral("ptt")));
        QCOMPARE(_pttHook, std::intptr_t(0));
        // The callback is kept although the backend failed; with the handle still 0, the next
        // install asks the backend again.
        QVERIFY(_pttCallback);
        nextHandle = 7;
        installPttHook(recorder(QStringLiteral("ptt")));
        QCOMPARE(installs, 2);
        QCOMPARE(_pttHook, std::intptr_t(7));
    }

    void withoutBackendNothingIsInstalled() {
        setPttHookBackend({});
        installPttHook(recorder(QStringLiteral("ptt")));
        QCOMPARE(_pttHook, std::intptr_t(0));
        // With handle 0 there is nothing to release.
        removePttHook();
        QVERIFY(removed.isEmpty());
    }

    void removeReleasesHookAndClearsAll() {
        keyCode = 65;
        installPttHook(recorder(QStringLiteral("ptt")));
        // Pressed before the capture starts, since the capture would otherwise take the key-down
        // and _pttDown would stay false.
        step(QStringLiteral("down 65"));
        step(QStringLiteral("capture"));
        QVERIFY(_pttDown);
        removePttHook();
        QCOMPARE(removed, QList<std::intptr_t>{41});
        QCOMPARE(_pttHook, std::intptr_t(0));
        QVERIFY(!_pttCallback);
        QVERIFY(!_pttCaptureCallback);
        QVERIFY(!_pttDown);
    }

    void removeWithoutHookStillClears() {
        // Sets the globals directly, without an install, to show that clearing does not depend on
        // a handle and that the backend is not asked to release 0.
        _pttCallback = recorder(QStringLiteral("ptt"));
        _pttCaptureCallback = [](int) {};
        _pttDown = true;
        removePttHook();
        QVERIFY(removed.isEmpty());
        QCOMPARE(_pttHook, std::intptr_t(0));
        QVERIFY(!_pttCallback);
        QVERIFY(!_pttCaptureCallback);
        QVERIFY(!_pttDown);
    }
};

// Needs no application object, since the queued tasks are run by hand.
QTEST_APPLESS_MAIN(PttHookTest)
#include "ptt_hook_test.moc"
