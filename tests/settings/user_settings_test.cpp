// The settings record's own rules: what an edit may change, that every edit is to be saved
// while a load never is, and that the bindings hear of a write once, only when it changed
// something.
#include "settings/user_settings.h"
#include "test_skip.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {
using Write = std::function<void(UserSettings &)>;

// Every value, a null text ("none") written as "∅": mic id, mic label, output id, output
// label, key, mode, notifications.
QString stateOf(const UserSettings &s) {
    // Keeps null apart from empty, since a chosen device may have an empty id and label.
    const auto text = [](const QString &t) { return t.isNull() ? u"∅"_s : t; };
    const std::optional<int> key = s.pttKeyCode();
    return QStringList{text(s.selectedMicId()),
                       text(s.selectedMicLabel()),
                       text(s.selectedSpeakerId()),
                       text(s.selectedSpeakerLabel()),
                       key ? QString::number(*key) : u"-"_s,
                       s.pttEnabled() ? u"ptt"_s : u"open"_s,
                       s.notificationsEnabled() ? u"notify"_s : u"quiet"_s}
        .join(u'|');
}
} // namespace

// Runs one write per row on a fresh UserSettings and checks the resulting values along with two
// signals counted separately: changed, which the bindings follow, and edited, which asks for a
// save. The rows show that the two are independent: an edit that alters nothing still emits
// edited, and a load that alters something emits only changed. Each row carries its setup and its
// write as functions, so a new rule needs only a new row.
class UserSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void writes_data() {
        QTest::addColumn<Write>("before"); // loaded, so neither heard nor saved
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("redraws");
        QTest::addColumn<int>("saves");
        const Write nothing = [](UserSettings &) {};
        // Shared start for the rows that need push-to-talk running: key 65 with the mode on, set
        // through the load calls.
        const Write withKey = [](UserSettings &s) {
            s.loadPttKeyCode(65);
            s.loadPttEnabled(true);
        };
        // Key and mode both change here, yet the bindings are told once, so they never see
        // push-to-talk on without a key.
        QTest::newRow("clearing the key ends push-to-talk")
            << withKey << Write([](UserSettings &s) { s.clearPttKey(); })
            << u"∅|∅|∅|∅|-|open|notify"_s << 1 << 1;
        QTest::newRow("clearing no key is saved all the same")
            << nothing << Write([](UserSettings &s) { s.clearPttKey(); })
            << u"∅|∅|∅|∅|-|open|notify"_s << 0 << 1;
        // A QVERIFY inside a lambda returns from the lambda alone; a failure is still recorded,
        // but the checks in writes() run on. A refused write emits neither signal.
        QTest::newRow("push-to-talk is refused without a key")
            << nothing << Write([](UserSettings &s) { QVERIFY(!s.setPttEnabled(true)); })
            << u"∅|∅|∅|∅|-|open|notify"_s << 0 << 0;
        QTest::newRow("push-to-talk with a key")
            << Write([](UserSettings &s) { s.loadPttKeyCode(65); })
            << Write([](UserSettings &s) { QVERIFY(s.setPttEnabled(true)); })
            << u"∅|∅|∅|∅|65|ptt|notify"_s << 1 << 1;
        QTest::newRow("a new key keeps the mode")
            << withKey << Write([](UserSettings &s) { s.setPttKeyCode(163); })
            << u"∅|∅|∅|∅|163|ptt|notify"_s << 1 << 1;
        // Keeping the key changes no value, so nothing is redrawn, but it still counts as an edit.
        QTest::newRow("Escape keeps the key and is saved")
            << withKey << Write([](UserSettings &s) { s.keepPttKey(); })
            << u"∅|∅|∅|∅|65|ptt|notify"_s << 0 << 1;
        QTest::newRow("the same microphone again is saved")
            << Write([](UserSettings &s) { s.loadMic(u"m1"_s, u"Mic"_s); })
            << Write([](UserSettings &s) { s.chooseMic(u"m1"_s, u"Mic"_s); })
            << u"m1|Mic|∅|∅|-|open|notify"_s << 0 << 1;
        // The empty texts replace null ones, which counts as a change: the output columns go from
        // "∅|∅" to two empty fields, with one redraw and one save.
        QTest::newRow("an output without id or label is a choice, not none")
            << nothing << Write([](UserSettings &s) { s.chooseSpeaker(u""_s, u""_s); })
            << u"∅|∅|||-|open|notify"_s << 1 << 1;
        QTest::newRow("notifications off")
            << nothing << Write([](UserSettings &s) { s.setNotificationsEnabled(false); })
            << u"∅|∅|∅|∅|-|open|quiet"_s << 1 << 1;
        // The rule that push-to-talk needs a key binds setPttEnabled only. A load takes the mode
        // as given, even with no key held.
        QTest::newRow("a load takes push-to-talk without a key, unsaved")
            << nothing << Write([](UserSettings &s) { s.loadPttEnabled(true); })
            << u"∅|∅|∅|∅|-|ptt|notify"_s << 1 << 0;
        // Two null texts are how a load expresses no output. Id and label both go, but the
        // bindings hear of it once.
        QTest::newRow("a load clears an output, unsaved")
            << Write([](UserSettings &s) { s.loadSpeaker(u"o1"_s, u"Kulaklık"_s); })
            << Write([](UserSettings &s) { s.loadSpeaker(QString(), QString()); })
            << u"∅|∅|∅|∅|-|open|notify"_s << 1 << 0;
        QTest::newRow("a load of what is held is not heard")
            << withKey << Write([](UserSettings &s) { s.loadPttKeyCode(65); })
            << u"∅|∅|∅|∅|65|ptt|notify"_s << 0 << 0;
    }
    void writes() {
        QFETCH(Write, before);
        QFETCH(Write, write);
        UserSettings settings;
        before(settings);
        // The spies attach after the setup has run, so the signals its loads emit are left out of
        // the counts.
        QSignalSpy redraws(&settings, &UserSettings::changed);
        QSignalSpy saves(&settings, &UserSettings::edited);
        write(settings);
        QTEST(stateOf(settings), "after");
        // The cast is needed because QTEST compares with a column of the same type, and size()
        // returns qsizetype while the column holds int.
        QTEST(int(redraws.size()), "redraws");
        QTEST(int(saves.size()), "saves");
    }
};

TAVRI_TEST_GUILESS_MAIN(UserSettingsTest)
#include "user_settings_test.moc"
