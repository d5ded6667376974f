/*
 * Checks plain functions by table and the message list model by feeding it records. QTest runs a
 * slot once for every row its _data twin adds, and QFETCH picks the cells by column name, so a
 * fetched variable must keep the name and type of its column. The model checks build their own
 * MessageListModel, fill it through reset() and append(), and read the result back through roles
 * or containsDuplicate(). No state is shared between slots, so they can run alone or in another
 * order.
 */
#include "ui/visual_pieces.h"
#include "workspace/messages/message_list_model.h"

#include "test_skip.h"

#include <QJsonArray>
#include <QTest>

// The pure pieces of the workspace: colour identities, initials, message times, the voice
// limit and the grouping of messages by author. Runs in a zone three hours ahead of UTC.
class WorkspacePiecesTest : public QObject {
    Q_OBJECT
private slots:
    // The number in a label is the name's hash: h = h*31 + code unit, from 0. The expected pair is
    // its remainder by six, as in 96354 = 6*16059 + 0 for "abc" and 65918 = 6*10986 + 2 for "Ali".
    void avatarColorTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pair");
        QTest::addColumn<QRgb>("first");
        QTest::addColumn<QRgb>("second");
        // An empty name hashes to 0 and so gets pair 0. It is not coloured as "?", which the next
        // row puts at pair 3 (63 = 6*10 + 3).
        QTest::newRow("empty") << "" << 0 << 0xFFC4A0FFu << 0xFF7C4DFFu;
        QTest::newRow("? (h 63)") << "?" << 3 << 0xFFFFD495u << 0xFFE08A2Eu;
        QTest::newRow("abc (h 96354)") << "abc" << 0 << 0xFFC4A0FFu << 0xFF7C4DFFu;
        QTest::newRow("Ali (h 65918)") << "Ali" << 2 << 0xFF8FD6FFu << 0xFF3A82D6u;
        QTest::newRow("ali (h 96670)") << "ali" << 4 << 0xFF9DF5C4u << 0xFF3DAE7Cu;
        // Ten letters overflow 32 bits. The unsigned sum wraps to 3660649637, and dropping its top
        // bit leaves 1513165989, whose remainder by six is 3. Without dropping that bit the pair
        // would be 5.
        QTest::newRow("wraps (h 1513165989)") << "abcdefghij" << 3 << 0xFFFFD495u << 0xFFE08A2Eu;
        // Not trimmed: the space counts. h(" ali") = 32*31^3 + 96670 = 1049982.
        QTest::newRow("untrimmed") << " ali" << 0 << 0xFFC4A0FFu << 0xFF7C4DFFu;
        // Outside the basic plane: the two surrogates count (h = 55357*31 + 56832 = 1772899).
        QTest::newRow("surrogates") << QString::fromUtf8("😀") << 1 << 0xFFF0A6C8u << 0xFFC4569Bu;
    }
    void avatarColorTable() {
        QFETCH(QString, name);
        QFETCH(int, pair);
        QFETCH(QRgb, first);
        QFETCH(QRgb, second);
        QCOMPARE(avatarColorIndex(name), pair);
        // rgba() includes the alpha byte, so both colours must also be fully opaque to match the
        // 0xFF prefix of the table.
        const auto colors = avatarColors(name);
        QCOMPARE(colors[0].rgba(), first);
        QCOMPARE(colors[1].rgba(), second);
    }

    // The initial is the first character in upper case, whatever the system language. An empty
    // name falls back to "?".
    void initialsAreLanguageNeutral_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << ""
                               << "?";
        // The row that depends on language: Turkish rules would turn "i" into a dotted capital,
        // while the plain "I" is expected here.
        QTest::newRow("small i") << "irem"
                                 << "I";
        QTest::newRow("ş") << "şule"
                           << "Ş";
        QTest::newRow("ç") << "çağrı"
                           << "Ç";
        QTest::newRow("ö") << "ömer"
                           << "Ö";
        QTest::newRow("digit") << "7up"
                               << "7";
    }
    void initialsAreLanguageNeutral() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(nameInitial(name), initial);
    }

    void messageTimes_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("time");
        // Three hours are added and the date is dropped: 23:59 becomes 02:59 of the next day.
        QTest::newRow("zone Z, converted")
            << QJsonObject{{"timestamp", "2024-01-31T23:59:00Z"}} << "02:59";
        QTest::newRow("no zone, taken as local")
            << QJsonObject{{"timestamp", "2024-01-31T23:59:00"}} << "23:59";
        // 12:00 at +05:30 is 06:30 UTC, which is 09:30 local.
        QTest::newRow("offset +05:30")
            << QJsonObject{{"timestamp", "2024-06-01T12:00:00+05:30"}} << "09:30";
        // An offset without a colon and a time without seconds are both accepted: 12:00 at -02:00
        // is 14:00 UTC, so 17:00 local.
        QTest::newRow("offset -0200")
            << QJsonObject{{"timestamp", "2024-06-01T12:00-0200"}} << "17:00";
        QTest::newRow("space and fraction")
            << QJsonObject{{"timestamp", "2024-06-01 08:05:09.123456Z"}} << "11:05";
        // Missing minutes read as zero, and with no zone the hour stays as written.
        QTest::newRow("hour only") << QJsonObject{{"timestamp", "2024-06-01T07"}} << "07:00";
        QTest::newRow("basic format") << QJsonObject{{"timestamp", "20240601T080500Z"}} << "11:05";
        QTest::newRow("timestamp wins") << QJsonObject{{"timestamp", "2024-06-01T10:00:00"},
                                                       {"created_at", "2024-06-01T11:00:00"}}
                                        << "10:00";
        QTest::newRow("created_at alone")
            << QJsonObject{{"created_at", "2024-06-01T11:00:00"}} << "11:00";
        // From here on the input has no usable time, and the result is empty text instead of a
        // guess or an error.
        QTest::newRow("no date") << QJsonObject{{"timestamp", "7:5"}} << "";
        QTest::newRow("no field") << QJsonObject{{"message", "x"}} << "";
        // A number is not read as seconds since 1970; the field has to be text.
        QTest::newRow("number") << QJsonObject{{"timestamp", 1700000000}} << "";
        // February 2024 has 29 days. The 30th is refused, not carried over to 1 March.
        QTest::newRow("out of range") << QJsonObject{{"timestamp", "2024-02-30T10:00:00Z"}} << "";
        QTest::newRow("garbage") << QJsonObject{{"timestamp", "dün akşam"}} << "";
    }
    void messageTimes() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, time);
        QCOMPARE(messageTime(record), time);
    }

    // Text that is not a whole decimal number gives the default of 5; surrounding spaces and a
    // sign are allowed.
    void voiceLimits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("limit");
        QTest::newRow("empty") << "" << 5;
        QTest::newRow("abc") << "abc" << 5;
        QTest::newRow("12") << "12" << 12;
        QTest::newRow("spaces around") << "  12 " << 12;
        QTest::newRow("plus sign") << "+7" << 7;
        // The parser checks the form and not the range, so zero and negative numbers come through
        // unchanged.
        QTest::newRow("zero passes") << "0" << 0;
        QTest::newRow("negative passes") << "-3" << -3;
        // A fraction is neither rounded nor cut to 2; the whole text is refused.
        QTest::newRow("decimal") << "2.5" << 5;
        QTest::newRow("hex is not decimal") << "0x10" << 5;
    }
    void voiceLimits() {
        QFETCH(QString, typed);
        QFETCH(int, limit);
        QCOMPARE(parseVoiceLimit(typed), limit);
    }

    // ali, ali, ali, veli, ali: rows 2 and 3 continue a run; two absent authors are equal.
    void groupingByAuthor() {
        MessageListModel model;
        QJsonArray records;
        for (const char *name : {"ali", "ali", "ali", "veli", "ali"})
            records.append(QJsonObject{{"username", name}, {"message", "m"}});
        model.reset(records);
        QList<bool> grouped;
        for (int i = 0; i < model.count(); ++i)
            grouped << model.data(model.index(i), MessageListModel::GroupedRole).toBool();
        // Counting from 0, a row is grouped when the row before it has the same author. Row 4 is
        // "ali" again but follows "veli", so it starts a new run.
        QCOMPARE(grouped, QList<bool>({false, true, true, false, false}));

        // A live message continues the run of the last one.
        model.append(QJsonObject{{"username", "ali"}});
        QVERIFY(model.data(model.index(5), MessageListModel::GroupedRole).toBool());
        // reset() replaces the six rows held so far, so indexes start again at 0.
        model.reset(QJsonArray{QJsonObject{{"message", "a"}}, QJsonObject{{"message", "b"}}});
        QVERIFY(model.data(model.index(1), MessageListModel::GroupedRole).toBool());
        // Absent author "?", absent body empty, numbers as decimal text.
        QCOMPARE(model.data(model.index(0), MessageListModel::UsernameRole).toString(), "?");
        model.reset(QJsonArray{QJsonObject{{"username", 42}, {"message", 7}}});
        QCOMPARE(model.data(model.index(0), MessageListModel::UsernameRole).toString(), "42");
        QCOMPARE(model.data(model.index(0), MessageListModel::MessageRole).toString(), "7");
        model.reset(QJsonArray{QJsonObject{{"username", "ali"}}});
        QCOMPARE(model.data(model.index(0), MessageListModel::MessageRole).toString(), "");
    }

    // A live record against the held one {id 7, ali, "selam", 10:00}: a duplicate only when
    // id, author, text and time all match, since a service may reuse ids or omit them.
    void duplicatesNeedTheWholeRecord_data() {
        QTest::addColumn<QJsonObject>("live");
        QTest::addColumn<bool>("duplicate");
        const QJsonObject held{{"id", 7},
                               {"username", "ali"},
                               {"message", "selam"},
                               {"timestamp", "2024-06-01T10:00:00Z"}};
        // Copies the held record with one field changed, so a row differs from it in that field
        // alone. Undefined removes the key, which is not the same as storing null.
        const auto with = [&](const char *key, const QJsonValue &value) {
            QJsonObject changed = held;
            if (value.isUndefined())
                changed.remove(QLatin1String(key));
            else
                changed.insert(QLatin1String(key), value);
            return changed;
        };
        QTest::newRow("same record") << held << true;
        QTest::newRow("id reused, other text") << with("message", "yeni") << false;
        QTest::newRow("id reused, other author") << with("username", "veli") << false;
        QTest::newRow("id reused, other time")
            << with("timestamp", "2024-06-01T10:05:00Z") << false;
        QTest::newRow("other id") << with("id", 8) << false;
        QTest::newRow("no id") << with("id", QJsonValue::Undefined) << false;
        // Null counts as no id, just like a missing key.
        QTest::newRow("null id") << with("id", QJsonValue::Null) << false;
        // The same instant under the other key still matches, so the times are compared and not
        // the field names.
        QJsonObject createdAt = with("timestamp", QJsonValue::Undefined);
        createdAt.insert("created_at", "2024-06-01T10:00:00Z");
        QTest::newRow("same time as created_at") << createdAt << true;
    }
    // Each row runs twice. First the id 7 record is the last one held, then it is the first, so
    // looking at one end of the list would not be enough.
    void duplicatesNeedTheWholeRecord() {
        QFETCH(QJsonObject, live);
        QFETCH(bool, duplicate);
        MessageListModel model;
        model.reset(QJsonArray{QJsonObject{{"id", 3}, {"username", "veli"}, {"message", "a"}},
                               QJsonObject{{"id", 7},
                                           {"username", "ali"},
                                           {"message", "selam"},
                                           {"timestamp", "2024-06-01T10:00:00Z"}}});
        QCOMPARE(model.containsDuplicate(live), duplicate);
        // Appended records count as held too; a record without an id never does.
        model.clear();
        // Here the held time is under created_at while most live rows use timestamp, the reverse
        // of the "same time as created_at" row above.
        model.append(QJsonObject{{"id", 7},
                                 {"username", "ali"},
                                 {"message", "selam"},
                                 {"created_at", "2024-06-01T10:00:00Z"}});
        // Same author and text but no id: it must not make the "no id" row a duplicate, nor hide
        // the id 7 record before it.
        model.append(QJsonObject{{"username", "ali"}, {"message", "selam"}});
        QCOMPARE(model.containsDuplicate(live), duplicate);
    }
};

// The class is declared in a .cpp file, so the code moc generates for Q_OBJECT has to be included
// at the end.
TAVRI_TEST_GUILESS_MAIN(WorkspacePiecesTest)
#include "workspace_pieces_test.moc"
