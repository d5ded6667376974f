#include "session/records.h"
#include "ui/visual_pieces.h"
#include "workspace/messages/message_history.h"
#include "workspace/messages/message_reply_scanner.h"

#include "message_history_cases.h"
#include "test_skip.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>

// Message records held compactly, read from a history reply or added live, against what the
// JSON parser makes of the same bytes: every record, every field the views read.
class MessageHistoryTest : public QObject {
    Q_OBJECT

    static QJsonObject kept(const QJsonObject &record) {
        QJsonObject out;
        for (const char *key : {"id", "username", "message", "timestamp", "created_at", "channel"})
            if (record.contains(QLatin1String(key)))
                out.insert(QLatin1String(key), record.value(QLatin1String(key)));
        return out;
    }
    static QJsonValue timeOf(const QJsonObject &record) {
        const QJsonValue stamp = record.value(QLatin1String("timestamp"));
        return stamp.isUndefined() ? record.value(QLatin1String("created_at")) : stamp;
    }

    // The first difference between the held records and the parser's, or empty.
    static QString difference(const MessageStore &held, const QList<QJsonObject> &records) {
        if (held.size() != records.size())
            return QStringLiteral("%1 records held, %2 parsed")
                .arg(held.size())
                .arg(records.size());
        for (qsizetype row = 0; row < held.size(); ++row) {
            const QJsonObject &r = records[row];
            const auto at = [&](const char *what) {
                return QStringLiteral("row %1: %2 %3")
                    .arg(row)
                    .arg(QLatin1String(what))
                    .arg(QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact)));
            };
            if (held.object(row) != kept(r))
                return at("record");
            if (held.authorText(row) != jsonText(r.value(QLatin1String("username"))))
                return at("author");
            if (held.messageText(row) != jsonText(r.value(QLatin1String("message"))))
                return at("text");
            if (held.stamp(row) != timeOf(r))
                return at("time field");
            if (held.timeOfDay(row) != messageTime(r))
                return at("time of day");
            if (held.channel(row) != r.value(QLatin1String("channel")))
                return at("channel");
            if (row > 0 && (held.authorKey(row) == held.authorKey(row - 1)) !=
                               (r.value(QLatin1String("username")) ==
                                records[row - 1].value(QLatin1String("username"))))
                return at("author run");
        }
        return {};
    }

    // What the parser makes of a reply: none when it is not a JSON array.
    static std::optional<QList<QJsonObject>> parsed(const QByteArray &json) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (json.isEmpty() || error.error != QJsonParseError::NoError || !document.isArray())
            return std::nullopt;
        QList<QJsonObject> records;
        for (const QJsonValue &v : document.array())
            if (v.isObject())
                records << v.toObject();
        return records;
    }

private slots:
    // Each reply read as the parser reads it; `scanned`: read straight from its bytes
    // rather than handed to the parser (the service's replies must be, for speed).
    void repliesReadAsTheParserReadsThem_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("scanned");
        for (const MessageReplyCase &c : messageReplyCases())
            QTest::newRow(c.name) << c.json << c.scanned;
    }
    void repliesReadAsTheParserReadsThem() {
        QFETCH(QByteArray, json);
        QFETCH(bool, scanned);
        MessageStore scratch;
        QCOMPARE(scanMessageReply(json, scratch) != ReplyScan::Unsure, scanned);
        const MessageHistory history = readMessageHistory(json);
        const auto expected = parsed(json);
        QCOMPARE(history.ok, expected.has_value());
        if (expected)
            QCOMPARE(difference(history.messages, *expected), QString());
    }

    // Replies changed at random, byte by byte: whatever the scan takes, the parser reads the
    // same way; what it leaves is read by the parser.
    void mangledRepliesReadAsTheParserReadsThem() {
        const QList<QByteArray> seeds = messageReplySeeds();
        const QByteArray alphabet = messageReplyAlphabet();
        QRandomGenerator random(20240510);
        int takenByScan = 0;
        for (int i = 0; i < 6000; ++i) {
            QByteArray json = seeds[i % seeds.size()];
            for (int edits = 1 + int(random.bounded(3)); edits > 0; --edits) {
                const auto at = qsizetype(random.bounded(int(json.size())));
                const char c = alphabet[random.bounded(int(alphabet.size()))];
                switch (random.bounded(3)) {
                case 0:
                    json.remove(at, 1);
                    break;
                case 1:
                    json.insert(at, c);
                    break;
                default:
                    json[at] = c;
                }
            }
            MessageStore held;
            const ReplyScan scan = scanMessageReply(json, held);
            if (scan == ReplyScan::Unsure)
                continue;
            ++takenByScan;
            const auto expected = parsed(json);
            if (scan == ReplyScan::NotAnArray) {
                QVERIFY2(!expected, json.constData());
                continue;
            }
            QVERIFY2(expected, json.constData());
            const QString diff = difference(held, *expected);
            QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" in ") + json));
        }
        // The scan took a good part of them, so the comparison above was made.
        QVERIFY(takenByScan > 1000);
    }

    // Live records added one by one keep every value as it was, whatever its kind.
    void liveRecordsKeepTheirValues() {
        const QList<QJsonObject> records{
            {{"id", 7},
             {"channel", "dm:ali|veli"},
             {"username", "ali"},
             {"message", "selam"},
             {"timestamp", "2024-06-01T10:00:00Z"}},
            {{"id", "x7"},
             {"username", "ali"},
             {"message", QString(QChar(0xD800))},
             {"created_at", "2024-06-01T10:00:00.250"}},
            {{"id", qint64(1) << 62},
             {"username", 42},
             {"message", 1.5},
             {"timestamp", QJsonValue::Null},
             {"created_at", 1e300}},
            {{"id", QJsonValue::Null},
             {"username", QJsonObject{{"a", 1}}},
             {"message", QJsonArray{1, "b"}},
             {"timestamp", true}},
            {{"username", QJsonValue::Null}, {"message", -3}, {"timestamp", "2024-06-01 10:00"}},
            {},
        };
        MessageStore held;
        for (const QJsonObject &r : records)
            held.append(r);
        QCOMPARE(difference(held, records), QString());
        QCOMPARE(held.readOn(), QThread::currentThread());
    }

    // The reply is read on a thread of the pool, not on the one that waits for it.
    void readingHappensOnThePoolsThread() {
        QThreadPool pool;
        const QByteArray json = R"([{"username":"ali","message":"a"},{"message":"b"}])";
        QFuture<std::shared_ptr<MessageHistory>> read = readMessageHistoryAsync(pool, json);
        read.waitForFinished();
        const auto history = read.result();
        QVERIFY(history->ok);
        QCOMPARE(history->replyBytes, json.size());
        QCOMPARE(difference(history->messages, *parsed(json)), QString());
        QVERIFY(history->messages.readOn() != nullptr);
        QVERIFY(history->messages.readOn() != QThread::currentThread());
    }
};

TAVRI_TEST_GUILESS_MAIN(MessageHistoryTest)
#include "message_history_test.moc"
