#include "session/channel_keys.h"

#include "test_skip.h"

#include <QTest>

Q_DECLARE_METATYPE(ChannelKind)

using namespace Qt::Literals::StringLiterals;

// Channel keys built from ids as the service sends them and from usernames, and read back:
// their kind, the id they carry, and that the id builds the same key again.
class ChannelKeysTest : public QObject {
    Q_OBJECT
private slots:
    void buildAndRead_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<ChannelKind>("kind");
        QTest::addColumn<QString>("id");
        const auto text = ChannelKind::Text;
        const auto voice = ChannelKind::Voice;
        const auto direct = ChannelKind::Direct;
        const auto none = ChannelKind::None;

        // A number and a text that read alike name the same channel.
        QTest::newRow("text, number id")
            << textChannelKey(QJsonValue(10)) << u"ch:10"_s << text << u"10"_s;
        QTest::newRow("text, text id")
            << textChannelKey(QJsonValue(u"10"_s)) << u"ch:10"_s << text << u"10"_s;
        QTest::newRow("text, letters")
            << textChannelKey(QJsonValue(u"a7"_s)) << u"ch:a7"_s << text << u"a7"_s;
        QTest::newRow("text, large number") << textChannelKey(QJsonValue(double(1LL << 40)))
                                            << u"ch:1099511627776"_s << text << u"1099511627776"_s;
        QTest::newRow("text, fraction")
            << textChannelKey(QJsonValue(2.5)) << u"ch:2.5"_s << text << u"2.5"_s;
        QTest::newRow("text, id text form")
            << textChannelKey(u"12"_s) << u"ch:12"_s << text << u"12"_s;
        QTest::newRow("voice, number id")
            << voiceChannelKey(QJsonValue(5)) << u"vc:5"_s << voice << u"5"_s;
        QTest::newRow("voice, text id")
            << voiceChannelKey(QJsonValue(u"5"_s)) << u"vc:5"_s << voice << u"5"_s;
        QTest::newRow("voice, id text form")
            << voiceChannelKey(u"x9"_s) << u"vc:x9"_s << voice << u"x9"_s;

        // A record without an id has no key; an empty text is an id like any other.
        QTest::newRow("text, missing id")
            << textChannelKey(QJsonValue(QJsonValue::Undefined)) << QString() << none << QString();
        QTest::newRow("voice, null id")
            << voiceChannelKey(QJsonValue()) << QString() << none << QString();
        QTest::newRow("text, flag id")
            << textChannelKey(QJsonValue(true)) << QString() << none << QString();
        QTest::newRow("text, empty text id")
            << textChannelKey(QJsonValue(u""_s)) << u"ch:"_s << text << u""_s;
        QTest::newRow("voice, empty id text form")
            << voiceChannelKey(u""_s) << u"vc:"_s << voice << u""_s;

        // Direct conversations: both sides get one key; it carries no channel id.
        QTest::newRow("dm Veli, ali")
            << dmChannelName(u"Veli"_s, u"ali"_s) << u"dm:ali|veli"_s << direct << QString();
        QTest::newRow("dm ali, Veli")
            << dmChannelName(u"ali"_s, u"Veli"_s) << u"dm:ali|veli"_s << direct << QString();
        QTest::newRow("dm Turkish letters")
            << dmChannelName(u"ÇAĞRI"_s, u"ömer"_s) << u"dm:çağri|ömer"_s << direct << QString();
        // Language-neutral: a capital I becomes i, never the dotless ı.
        QTest::newRow("dm capital I")
            << dmChannelName(u"IŞIK"_s, u"veli"_s) << u"dm:işik|veli"_s << direct << QString();
        // By UTF-16 code units, so ö (U+00F6) comes after z.
        QTest::newRow("dm code-unit order")
            << dmChannelName(u"zeynep"_s, u"Ömer"_s) << u"dm:zeynep|ömer"_s << direct << QString();
        QTest::newRow("dm one name empty")
            << dmChannelName(u"Ali"_s, u""_s) << u"dm:|ali"_s << direct << QString();

        // Texts read as keys that no builder made.
        QTest::newRow("none") << QString() << QString() << none << QString();
        QTest::newRow("empty") << u""_s << u""_s << none << QString();
        QTest::newRow("upper-case prefix") << u"CH:1"_s << u"CH:1"_s << none << QString();
        QTest::newRow("prefix without colon") << u"vc5"_s << u"vc5"_s << none << QString();
        QTest::newRow("server id") << u"1"_s << u"1"_s << none << QString();
        QTest::newRow("only the first prefix counts")
            << u"ch:vc:1"_s << u"ch:vc:1"_s << text << u"vc:1"_s;
    }
    void buildAndRead() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(ChannelKind, kind);
        QFETCH(QString, id);
        QCOMPARE(key, expected);
        QCOMPARE(key.isNull(), expected.isNull());
        QCOMPARE(channelKind(key), kind);
        QCOMPARE(channelIdOf(key), id);
        QCOMPARE(channelIdOf(key).isNull(), id.isNull());
        if (kind == ChannelKind::Text)
            QCOMPARE(textChannelKey(channelIdOf(key)), key);
        if (kind == ChannelKind::Voice)
            QCOMPARE(voiceChannelKey(channelIdOf(key)), key);
    }
};

TAVRI_TEST_GUILESS_MAIN(ChannelKeysTest)
#include "channel_keys_test.moc"
