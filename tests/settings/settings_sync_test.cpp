// Loading and saving the settings record against a scripted service, with the scripted
// engine's device list.
#include "fake_media.h"
#include "session/service_client.h"
#include "settings/settings_sync.h"
#include "stub_http_server.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Scripts one HTTP reply, runs one coroutine of SettingsSync to its end, then compares what it
// left behind: the held settings, the request the stub recorded and the engine's log. Rig wires
// these together and starts from non-default settings, so a field the load skipped can be told
// from one it reset. The load cases cover which parts of a bad or partial record still take
// effect, the key cases cover the range of an int, and the save cases compare the body byte by
// byte.
class SettingsSyncTest : public QObject {
    Q_OBJECT

    struct Rig : SettingsSyncHost {
        // Declaration order matters: the service needs the stub's url, and sync needs the service.
        // Sync also receives this Rig as its host before settings and engine are constructed, so
        // the settings are handed over in the constructor body.
        StubHttpServer stub;
        ServiceClient service{stub.url()};
        SettingsSync sync{service, *this, nullptr};
        UserSettings settings;
        fakemedia::Engine engine;
        MediaEngine *mediaEngine() override { return &engine; }
        Rig() {
            service.setToken(u"tok"_s);
            sync.setSettings(&settings);
            // Two inputs share the label "Mic", so a lookup by label has to pick one of them.
            engine.devices = {{u"in-a"_s, u"audioinput"_s, u"Mic"_s},
                              {u"in-b"_s, u"audioinput"_s, u"Mic"_s},
                              {u"in-c"_s, u"audioinput"_s, u"USB Mic"_s},
                              {u"out-a"_s, u"audiooutput"_s, u"Kulaklık"_s}};
            // What the previous load or the user left.
            settings.chooseMic(u"old-mic"_s, u"Eski"_s);
            settings.chooseSpeaker(u"old-out"_s, u"Eski çıkış"_s);
            // The key goes in before the mode, because setPttEnabled(true) is refused while no key
            // is held.
            settings.setPttKeyCode(20);
            settings.setPttEnabled(true);
            settings.setNotificationsEnabled(false);
        }
        // Flattens the settings into one line such as "old-mic|Eski|old-out|Eski
        // çıkış|20|ptt|quiet". A null text and an empty one look alike here.
        QString state() const {
            const std::optional<int> key = settings.pttKeyCode();
            return QStringList{settings.selectedMicId(),
                               settings.selectedMicLabel(),
                               settings.selectedSpeakerId(),
                               settings.selectedSpeakerLabel(),
                               key ? QString::number(*key) : u"-"_s,
                               settings.pttEnabled() ? u"ptt"_s : u"open"_s,
                               settings.notificationsEnabled() ? u"notify"_s : u"quiet"_s}
                .join(u'|');
        }
    };

private slots:
    void load_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("enumerationFails");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("output"); // the output the engine was switched to
        const QString old = u"old-mic|Eski|old-out|Eski çıkış"_s;
        QTest::newRow("not 200") << 500 << QByteArray(R"({"pttEnabled":false})") << false
                                 << old + u"|20|ptt|quiet"_s << u""_s;
        QTest::newRow("not an object")
            << 200 << QByteArray("[1]") << false << old + u"|20|ptt|quiet"_s << u""_s;
        // Absent fields differ in effect: the devices stay as they were, while the key is cleared,
        // the mode falls to open and notifications return to on.
        QTest::newRow("missing keys")
            << 200 << QByteArray("{}") << false << old + u"|-|open|notify"_s << u""_s;
        QTest::newRow("fractional key")
            << 200 << QByteArray(R"({"pttKeyCode":65.7,"pttEnabled":true})") << false
            << old + u"|65|ptt|notify"_s << u""_s;
        // A microphone label of the wrong type ends the load before anything is written:
        // notifications stay quiet although the body says true.
        QTest::newRow("wrong mic label type")
            << 200 << QByteArray(R"({"micLabel":3,"notifications":true})") << false
            << old + u"|20|ptt|quiet"_s << u""_s;
        // Notifications are written before the key is read, and nothing is rolled back. Quiet
        // becomes notify, then "A" ends the load, leaving key 20 and the ptt mode although the
        // body says false.
        QTest::newRow("wrong key type keeps notifications")
            << 200 << QByteArray(R"({"notifications":true,"pttKeyCode":"A","pttEnabled":false})")
            << false << old + u"|20|ptt|notify"_s << u""_s;
        QTest::newRow("first of two equal labels")
            << 200 << QByteArray(R"({"micLabel":"Mic","speakerLabel":"Kulaklık"})") << false
            << u"in-a|Mic|out-a|Kulaklık|-|open|notify"_s << u"out-a"_s;
        // Labels match by exact case, so "usb mic" does not find "USB Mic" and the old microphone
        // stays. An unmatched output label instead empties the output's id and label, and the
        // engine is not switched.
        QTest::newRow("case differs, unknown output")
            << 200 << QByteArray(R"({"micLabel":"usb mic","speakerLabel":"Yok"})") << false
            << u"old-mic|Eski|||-|open|notify"_s << u""_s;
        // Without a device list neither label can be resolved, so both old devices stay, but the
        // load goes on to take key 9 and the defaults for the absent fields.
        QTest::newRow("enumeration fails")
            << 200
            << QByteArray(R"({"micLabel":"USB Mic","speakerLabel":"Kulaklık","pttKeyCode":9})")
            << true << old + u"|9|open|notify"_s << u""_s;
    }
    void load() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, enumerationFails);
        QFETCH(QString, expected);
        QFETCH(QString, output);
        Rig rig;
        rig.engine.failEnumeration = enumerationFails;
        rig.stub.enqueue(status, body);
        // Created after Rig, whose constructor makes edits of its own that must not be counted.
        QSignalSpy edits(&rig.settings, &UserSettings::edited);
        QCoro::waitFor(rig.sync._loadSettings());
        QCOMPARE(rig.state(), expected);
        // What the service keeps is no edit of the user's: nothing is to be sent back.
        QCOMPARE(edits.size(), 0);
        QCOMPARE(rig.stub.requests.size(), 1);
        QCOMPARE(rig.stub.requests.first().path, QByteArray("/settings"));
        QCOMPARE(rig.stub.requests.first().headers.value("authorization"),
                 QByteArray("Bearer tok"));
        // Joining the matching log lines also catches a repeated switch: two would give "output
        // out-a,output out-a" and fail the comparison.
        QCOMPARE(rig.engine.log->lines.filter(u"output "_s).join(u","_s),
                 output.isEmpty() ? QString() : u"output "_s + output);
    }

    // The key is the integer part of the stored number; a number whose integer part an int
    // cannot hold names no key, and the load goes on with the mode.
    void keyCodes_data() {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QString>("key");
        // Truncation is toward zero: -7.9 gives -7, where rounding down would give -8.
        QTest::newRow("negative fraction") << "-7.9"_ba << u"-7"_s;
        QTest::newRow("largest int") << "2147483647.9"_ba << u"2147483647"_s;
        QTest::newRow("smallest int") << "-2147483648.9"_ba << u"-2147483648"_s;
        QTest::newRow("past the largest") << "2147483648"_ba << u"-"_s;
        QTest::newRow("past the smallest") << "-2147483649"_ba << u"-"_s;
        // 4294967361 is 2^32 + 65, so keeping only the low 32 bits would wrongly yield 65, the
        // code of A.
        QTest::newRow("A beyond 32 bits") << "4294967361"_ba << u"-"_s;
        QTest::newRow("huge") << "1e300"_ba << u"-"_s;
        QTest::newRow("huge negative") << "-1e300"_ba << u"-"_s;
    }
    void keyCodes() {
        QFETCH(QByteArray, number);
        QFETCH(QString, key);
        Rig rig;
        rig.stub.enqueue(200, R"({"pttKeyCode":)" + number + R"(,"pttEnabled":false})");
        QCoro::waitFor(rig.sync._loadSettings());
        // Rig starts with key 20 in ptt mode, so "-" proves the old key was dropped and "open"
        // proves the mode after it was still read.
        QCOMPARE(rig.state(), u"old-mic|Eski|old-out|Eski çıkış|"_s + key + u"|open|notify"_s);
    }

    void save_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("nothing chosen")
            << false
            << QByteArray(
                   R"({"micLabel":null,"speakerLabel":null,"pttKeyCode":null,"pttEnabled":false,"notifications":true})");
        // The expected bytes fix the field order, the escaping of quotes and the UTF-8 form of
        // "ı". Only labels are sent; the device ids are not part of the record.
        QTest::newRow("everything chosen")
            << true
            << QByteArray("{\"micLabel\":\"Mic "
                          "\\\"1\\\"\",\"speakerLabel\":\"Kulakl\xc4\xb1k\",\"pttKeyCode\":65,"
                          "\"pttEnabled\":true,\"notifications\":false}");
    }
    void save() {
        QFETCH(bool, chosen);
        QFETCH(QByteArray, record);
        Rig rig;
        if (!chosen) {
            // Null texts, not empty ones, stand for no choice and are written as JSON null.
            rig.settings.chooseMic(QString(), QString());
            rig.settings.chooseSpeaker(QString(), QString());
            // Also turns the mode off, which is why the record expects pttEnabled false without a
            // separate call.
            rig.settings.clearPttKey();
            rig.settings.setNotificationsEnabled(true);
        } else {
            rig.settings.chooseMic(u"old-mic"_s, u"Mic \"1\""_s);
            rig.settings.chooseSpeaker(u"old-out"_s, u"Kulaklık"_s);
            // Replacing the key keeps the mode, so pttEnabled true and notifications false still
            // come from Rig's constructor.
            rig.settings.setPttKeyCode(65);
        }
        // A refused save must still let the coroutine finish, and the request count below shows it
        // is not retried.
        rig.stub.enqueue(500, "{}");
        QCoro::waitFor(rig.sync._saveSettings());
        QCOMPARE(rig.stub.requests.size(), 1);
        const auto &r = rig.stub.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/settings"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(r.body, record);
    }
};

QTEST_GUILESS_MAIN(SettingsSyncTest)
#include "settings_sync_test.moc"
