#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QThread;

// The message records of one conversation, held compactly: each record is a row of two
// shared values (author and channel, each distinct value kept once) and its other fields
// packed in a few bytes beside its text (see MessageCells). A history of 100,000 messages
// takes a few megabytes. Fields other than "id", "username", "message", "timestamp",
// "created_at" and "channel" are not kept: nothing reads them.
class MessageStore {
public:
    MessageStore();
    MessageStore(MessageStore &&) noexcept;
    MessageStore &operator=(MessageStore &&) noexcept;
    MessageStore(const MessageStore &) = delete;
    MessageStore &operator=(const MessageStore &) = delete;
    ~MessageStore();

    qsizetype size() const { return qsizetype(_rows.size()); }
    bool isEmpty() const { return _rows.empty(); }
    // The thread on which the records were read in.
    QThread *readOn() const { return _readOn; }

    void append(const QJsonObject &record);

    // Two rows have the same key exactly when their "username" values are equal (two
    // absent values count as equal).
    quint32 authorKey(qsizetype row) const { return _rows[size_t(row)].author; }
    // The text form of "username"; null when absent or not shown as text.
    QString authorText(qsizetype row) const { return _texts[_rows[size_t(row)].author]; }
    // The text form of "message"; null when absent.
    QString messageText(qsizetype row) const;
    // "timestamp", else "created_at"; undefined when neither is there.
    QJsonValue stamp(qsizetype row) const;
    // The local "HH:mm" of "timestamp", else of "created_at"; empty when unknown.
    QString timeOfDay(qsizetype row) const;
    QJsonValue channel(qsizetype row) const { return _values[_rows[size_t(row)].channel]; }
    // The record as it was given, with the fields kept.
    QJsonObject object(qsizetype row) const;

    // True when a record with the same "id", "username", "message" and time ("timestamp",
    // else "created_at") is held; never for a record without an id.
    bool containsDuplicate(const QJsonObject &record) const;

    // For readers that write the cells themselves: the key of a shared value, and a record
    // given as its author and channel keys and its cells ("id", "timestamp", "created_at",
    // "message", in that order), with its "id" for the index (undefined when it has none).
    quint32 intern(const QJsonValue &value);
    void appendCells(quint32 author, quint32 channel, std::string_view cells, const QJsonValue &id);

private:
    struct Row {
        quint32 author;
        quint32 channel;
        const char *cells;
    };
    // Blocks that never move, so a row's cells stay where they were written.
    class Arena {
    public:
        Arena() = default;
        Arena(Arena &&other) noexcept;
        Arena &operator=(Arena &&other) noexcept;
        const char *copy(std::string_view bytes);

    private:
        std::vector<std::unique_ptr<char[]>> _blocks;
        char *_next = nullptr;
        size_t _left = 0;
    };

    QJsonValue idOf(qsizetype row) const;
    void noteId(quint32 row, const QJsonValue &id);
    void place(size_t hash, quint32 row);

    std::deque<Row> _rows;
    Arena _arena;
    // The shared values and their text forms, by key.
    QList<QJsonValue> _values;
    QList<QString> _texts;
    QHash<QJsonValue, quint32> _keys;
    // Objects and arrays found in the kept fields.
    QList<QJsonValue> _nested;
    // Rows by "id": open addressing, row + 1 in each used slot.
    std::vector<quint32> _idSlots;
    qsizetype _ids = 0;
    std::string _scratch;
    QThread *_readOn;
};
