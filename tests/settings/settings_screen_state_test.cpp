// The settings page's state: its edits of the process-wide settings, the device lists read
// from a scripted engine (the real one cannot list unlabelled devices or fail on demand), the
// key capture through the real push-to-talk hook core fed by a test watcher, and logout
// against the in-memory secure storage.
#include "fake_media.h"
#include "memory_storage.h"
#include "platform/keys/push_to_talk.h"
#include "settings/settings_screen_state.h"
#include "test_skip.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int noKey = -1; // in the tables: no key assigned

std::optional<int> keyOf(int code) {
    return code == noKey ? std::nullopt : std::optional<int>(code);
}

// fromUtf8("") yields a string that is empty but not null. The tests rely on that difference: a
// null id means nothing was chosen, an empty one means a device without an id was chosen.
MediaDeviceInfo device(const char *id, const char *kind, const char *label) {
    MediaDeviceInfo info;
    info.deviceId = QString::fromUtf8(id);
    info.kind = QString::fromUtf8(kind);
    info.label = QString::fromUtf8(label);
    return info;
}

// Reads the name shown on the page, which can differ from the stored label when a device has none.
QStringList namesOf(const QVariantList &devices) {
    QStringList names;
    for (const QVariant &d : devices)
        names << d.toMap().value(u"name"_s).toString();
    return names;
}

// A key event as the platform watcher hands it to the hook.
void press(PushToTalk &ptt, int virtualKey) {
    ptt.hook()._pttKeyboardProc(keys::KeyTransition::Down, virtualKey);
    ptt.hook()._pttKeyboardProc(keys::KeyTransition::Up, virtualKey);
}

// Waits until every task the hook queued before now has run: the hook's queue is the event
// loop's, in order, so a marker posted last runs last.
bool hookTasksDone() {
    bool ran = false;
    // The marker uses the same receiver and the same queued connection as the tasks posted through
    // installHook. Posted events of equal priority are delivered in order, so once the marker has
    // run, the earlier tasks have run too.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; }, 5000);
}
} // namespace

class SettingsScreenStateTest : public QObject {
    Q_OBJECT
    UserSettings settings;
    fakemedia::Engine engine;
    // Push-to-talk on a watcher that always starts (handle 1), installed as a workspace does.
    std::unique_ptr<PushToTalk> ptt;

    // A state started on the scripted engine, its device list read.
    std::unique_ptr<SettingsScreenState> loaded() {
        auto state = std::make_unique<SettingsScreenState>();
        state->setSettings(&settings);
        state->setPushToTalk(ptt.get());
        state->setEngine(&engine);
        state->start();
        if (!QTest::qWaitFor([&] { return !state->loading(); }, 5000))
            return nullptr;
        return state;
    }

private slots:
    void init() {
        settings.loadMic(QString(), QString());
        settings.loadSpeaker(QString(), QString());
        settings.loadPttKeyCode(std::nullopt);
        settings.loadPttEnabled(false);
        settings.loadNotificationsEnabled(true);
        engine.devices = {device("m1", "audioinput", "USB Mic"), device("m2", "audioinput", ""),
                          device("cam", "videoinput", "Kamera"),
                          device("s1", "audiooutput", "Speakers"), device("", "audiooutput", "")};
        engine.failEnumeration = false;
        engine.failOutput = false;
        engine.log->lines.clear();
        ptt = std::make_unique<PushToTalk>(keys::PttHook::Backend{
            [](keys::PttHook &) { return std::intptr_t(1); }, [](std::intptr_t) {}});
        ptt->installPttHook([](bool) {});
    }
    void cleanup() { ptt.reset(); }

    void modeTabs_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("tapped");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<int>("saves");
        QTest::addColumn<QString>("modeLine");
        const QString noKeyLine = u"Önce aşağıdan bir push-to-talk tuşu seç"_s;
        const QString openLine = u"Mikrofon sürekli açık, elle kapatabilirsin"_s;
        QTest::newRow("no key, Bas-Konuş ignored")
            << noKey << false << true << false << 0 << noKeyLine;
        QTest::newRow("no key, loaded on, Otomatik ignored")
            << noKey << true << false << true << 0 << noKeyLine;
        QTest::newRow("key, to Bas-Konuş")
            << 65 << false << true << true << 1 << u"A tuşuna basılı tutunca mikrofon açılır"_s;
        QTest::newRow("key, Otomatik again") << 65 << false << false << false << 0 << openLine;
        QTest::newRow("key, to Otomatik") << 163 << true << false << false << 1 << openLine;
        QTest::newRow("key, Bas-Konuş again")
            << 163 << true << true << true << 0
            << u"Sağ Ctrl tuşuna basılı tutunca mikrofon açılır"_s;
    }
    void modeTabs() {
        QFETCH(int, key);
        QFETCH(bool, enabled);
        settings.loadPttKeyCode(keyOf(key));
        settings.loadPttEnabled(enabled);
        SettingsScreenState state;
        state.setSettings(&settings);
        QSignalSpy saves(&settings, &UserSettings::edited);
        QFETCH(bool, tapped);
        state._modeTab(tapped);
        QTEST(settings.pttEnabled(), "enabledAfter");
        QTEST(int(saves.size()), "saves");
        QTEST(state.modeLine(), "modeLine");
        QCOMPARE(settings.pttKeyCode(), keyOf(key));
    }

    void clearingTheKeyReturnsToOtomatik() {
        settings.loadPttKeyCode(65);
        settings.loadPttEnabled(true);
        SettingsScreenState state;
        state.setSettings(&settings);
        QSignalSpy saves(&settings, &UserSettings::edited);
        QSignalSpy redraws(&settings, &UserSettings::changed);
        state.clearKey();
        QCOMPARE(settings.pttKeyCode(), std::nullopt);
        QVERIFY(!settings.pttEnabled());
        QCOMPARE(saves.size(), 1);
        QCOMPARE(redraws.size(), 1);
        QCOMPARE(state.keyName(), u"Atanmadı"_s);
        QCOMPARE(state.modeLine(), u"Önce aşağıdan bir push-to-talk tuşu seç"_s);
        // Without a key the tabs no longer answer.
        state._modeTab(true);
        QVERIFY(!settings.pttEnabled());
        QCOMPARE(saves.size(), 1);
    }

    void notificationsSwitch() {
        SettingsScreenState state;
        state.setSettings(&settings);
        QSignalSpy saves(&settings, &UserSettings::edited);
        state.setNotifications(false);
        QVERIFY(!settings.notificationsEnabled());
        QVERIFY(!state.notificationsEnabled());
        state.setNotifications(true);
        QVERIFY(settings.notificationsEnabled());
        QCOMPARE(saves.size(), 2);
    }

    // Each step: "arm" taps the key button, "press N" is key N going down and up anywhere.
    void capture_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("keyAfter");
        QTest::addColumn<int>("saves");
        QTest::newRow("a key becomes the key")
            << noKey << QStringList{u"arm"_s, u"press 163"_s} << 163 << 1;
        QTest::newRow("a new key replaces the old")
            << 65 << QStringList{u"arm"_s, u"press 32"_s} << 32 << 1;
        QTest::newRow("Escape keeps the key and saves")
            << 65 << QStringList{u"arm"_s, u"press 27"_s} << 65 << 1;
        QTest::newRow("Escape without a key saves")
            << noKey << QStringList{u"arm"_s, u"press 27"_s} << noKey << 1;
        QTest::newRow("second tap cancels without a save")
            << 65 << QStringList{u"arm"_s, u"arm"_s, u"press 32"_s} << 65 << 0;
        QTest::newRow("only the next key is taken")
            << noKey << QStringList{u"arm"_s, u"press 65"_s, u"press 66"_s} << 65 << 1;
        QTest::newRow("the mouse's back button becomes the key")
            << 65 << QStringList{u"arm"_s, u"press 5"_s} << 5 << 1;
        QTest::newRow("the mouse's forward button becomes the key")
            << noKey << QStringList{u"arm"_s, u"press 6"_s} << 6 << 1;
    }
    void capture() {
        QFETCH(int, key);
        QFETCH(QStringList, steps);
        settings.loadPttKeyCode(keyOf(key));
        SettingsScreenState state;
        state.setSettings(&settings);
        state.setPushToTalk(ptt.get());
        QVERIFY(state.pttAvailable());
        QCOMPARE(state.pttHint(), u"Basılı tutunca konuş. Oyun önde olsa bile çalışır."_s);
        QSignalSpy saves(&settings, &UserSettings::edited);
        for (const QString &step : steps) {
            if (step == u"arm"_s) {
                state.tapKeyButton();
                if (state.capturing()) {
                    QCOMPARE(state.keyButtonText(), u"Tuşa bas..."_s);
                    QCOMPARE(state.pttHint(), u"Şimdi bir tuşa bas..."_s);
                }
            } else {
                press(*ptt, step.section(u' ', 1).toInt());
            }
        }
        QVERIFY(hookTasksDone());
        QVERIFY(!state.capturing());
        QVERIFY(!ptt->capturing());
        QFETCH(int, keyAfter);
        QCOMPARE(settings.pttKeyCode(), keyOf(keyAfter));
        QTEST(int(saves.size()), "saves");
        // Capturing never changes the mode.
        QVERIFY(!settings.pttEnabled());
        QCOMPARE(state.keyButtonText(), state.keyName());
    }

    void keyButtonWithoutHook() {
        ptt = std::make_unique<PushToTalk>(keys::PttHook::Backend{
            [](keys::PttHook &) { return std::intptr_t(0); }, [](std::intptr_t) {}});
        ptt->installPttHook([](bool) {});
        QVERIFY(!ptt->available());
        SettingsScreenState state;
        state.setSettings(&settings);
        state.setPushToTalk(ptt.get());
        QSignalSpy saves(&settings, &UserSettings::edited);
        QVERIFY(!state.pttAvailable());
#ifdef Q_OS_WIN
        QCOMPARE(state.pttHint(), u"Yalnızca Windows masaüstünde kullanılabilir"_s);
#else
        QCOMPARE(state.pttHint(), u"Bu sistemde push-to-talk kullanılamıyor"_s);
#endif
        state.tapKeyButton();
        QVERIFY(!state.capturing());
        QVERIFY(!ptt->capturing());
        QCOMPARE(state.keyButtonText(), u"Atanmadı"_s);
        QCOMPARE(saves.size(), 0);
    }

    void captureEndsWithThePage() {
        // A key already queued for a page that is gone is dropped.
        auto state = std::make_unique<SettingsScreenState>();
        state->setSettings(&settings);
        state->setPushToTalk(ptt.get());
        QSignalSpy redraws(&settings, &UserSettings::changed);
        state->tapKeyButton();
        QVERIFY(ptt->capturing());
        press(*ptt, 65);
        QVERIFY(!ptt->capturing()); // taken by the hook, the task queued
        state.reset();
        QVERIFY(hookTasksDone());
        QCOMPARE(settings.pttKeyCode(), std::nullopt);
        QCOMPARE(redraws.size(), 0);

        // A capture still armed is ended by the page's end.
        state = std::make_unique<SettingsScreenState>();
        state->setSettings(&settings);
        state->setPushToTalk(ptt.get());
        state->tapKeyButton();
        QVERIFY(ptt->capturing());
        state.reset();
        QVERIFY(!ptt->capturing());

        // Someone else's capture is left alone.
        std::optional<int> taken;
        auto other = [&]() -> QCoro::Task<> { taken = co_await ptt->captureKey(); };
        other();
        state = std::make_unique<SettingsScreenState>();
        state->setPushToTalk(ptt.get());
        state.reset();
        QVERIFY(ptt->capturing());
        press(*ptt, 70);
        QVERIFY(hookTasksDone());
        QCOMPARE(taken, std::optional<int>(70));
    }

    void deviceLists() {
        SettingsScreenState state;
        state.setSettings(&settings);
        state.setEngine(&engine);
        QVERIFY(state.loading());
        QVERIFY(state.mics().isEmpty());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), 5000);
        QCOMPARE(namesOf(state.mics()), (QStringList{u"USB Mic"_s, u"Mikrofon"_s}));
        QCOMPARE(namesOf(state.speakers()), (QStringList{u"Speakers"_s, u"Hoparlör"_s}));
        QCOMPARE(state.mics().value(1).toMap().value(u"label"_s).toString(), QString());
        QCOMPARE(state.speakers().value(0).toMap().value(u"deviceId"_s).toString(), u"s1"_s);
        QCOMPARE(engine.log->count(u"enumerate"_s), 1);

        // Nothing chosen: the first of each list is shown selected, and nothing is stored.
        QCOMPARE(state.selectedMicIndex(), 0);
        QCOMPARE(state.selectedSpeakerIndex(), 0);
        QVERIFY(settings.selectedMicId().isNull());
        QVERIFY(settings.selectedSpeakerId().isNull());

        // An unlabelled device is shown by its kind but stored with its empty label.
        QSignalSpy saves(&settings, &UserSettings::edited);
        state.chooseMic(1);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(settings.selectedMicId(), u"m2"_s);
        QCOMPARE(state.selectedMicIndex(), 1);
        QVERIFY(settings.recordJson().contains(R"("micLabel":"")"));
        // A choice that is not in the list selects no row.
        settings.loadMic(u"unplugged"_s, QString());
        QCOMPARE(state.selectedMicIndex(), -1);
        // Taps outside the list change nothing.
        state.chooseMic(2);
        state.chooseSpeaker(-1);
        QCOMPARE(saves.size(), 1);
    }

    void enumerationFailure_data() {
        QTest::addColumn<bool>("withEngine");
        QTest::newRow("engine fails") << true;
        QTest::newRow("no engine") << false;
    }
    void enumerationFailure() {
        QFETCH(bool, withEngine);
        engine.failEnumeration = true;
        SettingsScreenState state;
        state.setSettings(&settings);
        // A missing engine must end the same way as one that fails: loading stops and both lists
        // stay empty.
        state.setEngine(withEngine ? &engine : nullptr);
        QSignalSpy loading(&state, &SettingsScreenState::loadingChanged);
        state.start();
        // The signal must come once, for the change from loading to not loading. Waiting for it
        // also shows that a failure does not leave the page loading for good.
        QTRY_COMPARE_WITH_TIMEOUT(loading.size(), 1, 5000);
        QVERIFY(!state.loading());
        QVERIFY(state.mics().isEmpty());
        QVERIFY(state.speakers().isEmpty());
        // With no devices there is no first row to fall back on, so the index is -1 and not the 0
        // seen in deviceLists.
        QCOMPARE(state.selectedMicIndex(), -1);
        // A second start reads nothing again.
        state.start();
        // Used here just to let the event loop run, so that a second read would have its chance to
        // show up in the signal count.
        QVERIFY(hookTasksDone());
        QCOMPARE(loading.size(), 1);
    }

    void outputChoice_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("engineFails");
        QTest::addColumn<QString>("engineLine"); // empty: the engine is not asked
        QTest::addColumn<bool>("notice");
        QTest::newRow("switched") << 0 << false << u"output s1"_s << false;
        QTest::newRow("engine refuses") << 0 << true << QString() << true;
        QTest::newRow("empty device id") << 1 << false << QString() << true;
    }
    void outputChoice() {
        QFETCH(int, row);
        QFETCH(bool, engineFails);
        QFETCH(QString, engineLine);
        QFETCH(bool, notice);
        auto state = loaded();
        QVERIFY(state);
        engine.failOutput = engineFails;
        QSignalSpy saves(&settings, &UserSettings::edited);
        QCoro::Task<> choice = state->_chooseSpeaker(row);
        // Stored and saved before the switch is answered.
        QCOMPARE(saves.size(), 1);
        const QVariantMap chosen = state->speakers().value(row).toMap();
        QCOMPARE(settings.selectedSpeakerId(), chosen.value(u"deviceId"_s).toString());
        QCOMPARE(settings.selectedSpeakerLabel(), chosen.value(u"label"_s).toString());
        QVERIFY(!settings.selectedSpeakerId().isNull());
        QCoro::waitFor(std::move(choice));
        QCOMPARE(engine.log->count(u"output"_s), engineLine.isEmpty() ? 0 : 1);
        if (!engineLine.isEmpty())
            QVERIFY(engine.log->lines.contains(engineLine));
        QCOMPARE(state->toasts()->showing(), notice);
        if (notice) {
            QCOMPARE(state->toasts()->text(), u"Bu çıkış cihazına geçilemedi"_s);
            QVERIFY(!state->toasts()->ok());
        }
        // The choice stays selected either way.
        QCOMPARE(state->selectedSpeakerIndex(), row);
        QCOMPARE(saves.size(), 1);
    }

    void logout() {
        MemoryStorage storage;
        storage.values = {{u"token"_s, u"secret"_s},
                          {u"username"_s, u"ayse"_s},
                          {u"isAdmin"_s, u"false"_s},
                          {u"closeBehavior"_s, u"hide"_s}};
        settings.loadPttKeyCode(65);
        SettingsScreenState state;
        state.setSettings(&settings);
        state.setStorage(&storage);
        state.setPushToTalk(ptt.get());
        state.tapKeyButton();
        QVERIFY(ptt->capturing());
        QSignalSpy loggedOut(&state, &SettingsScreenState::loggedOut);
        state.logout();
        // The capture ends at once; the keys go one at a time, each awaited.
        QVERIFY(!ptt->capturing());
        QVERIFY(!state.capturing());
        QCOMPARE(storage.log, QStringList{u"remove:token"_s});
        QVERIFY(loggedOut.wait(5000));
        QCOMPARE(storage.log,
                 (QStringList{u"remove:token"_s, u"remove:username"_s, u"remove:isAdmin"_s}));
        QCOMPARE(storage.finished, 3);
        QCOMPARE(storage.values.keys(), QStringList{u"closeBehavior"_s});
        QCOMPARE(loggedOut.size(), 1);
        QCOMPARE(settings.pttKeyCode(), std::optional<int>(65));
    }

    void logoutAfterThePageIsGone() {
        MemoryStorage storage;
        // No "isAdmin" entry is stored, yet three removals are expected below: each key is removed
        // without first checking that it is there.
        storage.values = {{u"token"_s, u"secret"_s}, {u"username"_s, u"ayse"_s}};
        auto state = std::make_unique<SettingsScreenState>();
        state->setStorage(&storage);
        bool announced = false;
        connect(state.get(), &SettingsScreenState::loggedOut, this, [&] { announced = true; });
        state->logout();
        // The page goes while the first removal is still under way, so the rest of the deletion
        // must not depend on the page being alive.
        state.reset();
        // The deletion runs to its end; nobody is told.
        QTRY_COMPARE_WITH_TIMEOUT(storage.finished, 3, 5000);
        QVERIFY(storage.values.isEmpty());
        // One more pass of the event loop gives a late signal time to arrive before its absence is
        // checked.
        QVERIFY(hookTasksDone());
        QVERIFY(!announced);
    }
};

TAVRI_TEST_GUILESS_MAIN(SettingsScreenStateTest)
#include "settings_screen_state_test.moc"
