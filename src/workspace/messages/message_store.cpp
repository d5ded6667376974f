/*
 * Keeps each record as a row whose username and channel are keys into a table of distinct values,
 * while id, timestamp, created_at and message are packed cells in an arena. append() packs a JSON
 * object and hands it to appendCells(), which callers with ready-made cells can use directly; the
 * readers then walk the cells from the front. Rows with an id also enter a hash index, which
 * containsDuplicate() searches. Rows depend on the arena, the value table and the nested list, so
 * a move takes them all along.
 */
#include "workspace/messages/message_store.h"

#include "session/records.h"
#include "workspace/messages/message_cells.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr size_t blockSize = 64 * 1024;

// The record's "id"; undefined when it has none (null counts as none).
QJsonValue idIn(const QJsonObject &record) {
    const QJsonValue id = record.value(QLatin1String("id"));
    return id.isNull() ? QJsonValue(QJsonValue::Undefined) : id;
}

QJsonValue timeIn(const QJsonObject &record) {
    // Falls back only when timestamp is absent: a null one is returned as null, unlike in idIn().
    // stamp() makes the same choice, and containsDuplicate() compares the two results.
    const QJsonValue stamp = record.value(QLatin1String("timestamp"));
    return stamp.isUndefined() ? record.value(QLatin1String("created_at")) : stamp;
}

size_t idHash(const QJsonValue &id) {
    // Storing and searching must use the same seed, or a search would start at the wrong slot.
    return qHash(id, QHashSeed::globalSeed());
}
} // namespace

const char *MessageStore::Arena::copy(std::string_view bytes) {
    char *at;
    // Texts over 16,384 bytes, a quarter of a block, count as long. So less than that is left
    // unused when a shorter text does not fit and a new block is opened.
    if (bytes.size() > blockSize / 4) {
        // A long text gets a block of its own; the current block stays open.
        _blocks.emplace_back(new char[bytes.size()]);
        at = _blocks.back().get();
    } else {
        if (bytes.size() > _left) {
            _blocks.emplace_back(new char[blockSize]);
            _next = _blocks.back().get();
            _left = blockSize;
        }
        at = _next;
        _next += bytes.size();
        _left -= bytes.size();
    }
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
}

MessageStore::Arena::Arena(Arena &&other) noexcept
    : _blocks(std::move(other._blocks)), _next(std::exchange(other._next, nullptr)),
      _left(std::exchange(other._left, 0)) {
    other._blocks.clear();
}

MessageStore::Arena &MessageStore::Arena::operator=(Arena &&other) noexcept {
    _blocks = std::move(other._blocks);
    other._blocks.clear();
    // The source must forget its position too, or its next copy() would write into a block it no
    // longer owns.
    _next = std::exchange(other._next, nullptr);
    _left = std::exchange(other._left, 0);
    return *this;
}

MessageStore::MessageStore() : _readOn(QThread::currentThread()) {
}

MessageStore::MessageStore(MessageStore &&other) noexcept : _readOn(other._readOn) {
    *this = std::move(other);
}

// The store moved from is left empty and usable.
MessageStore &MessageStore::operator=(MessageStore &&other) noexcept {
    _rows = std::exchange(other._rows, {});
    _arena = std::move(other._arena);
    _values = std::exchange(other._values, {});
    _texts = std::exchange(other._texts, {});
    _keys = std::exchange(other._keys, {});
    _nested = std::exchange(other._nested, {});
    _idSlots = std::exchange(other._idSlots, {});
    _ids = std::exchange(other._ids, 0);
    _readOn = other._readOn;
    return *this;
}

MessageStore::~MessageStore() = default;

quint32 MessageStore::intern(const QJsonValue &value) {
    const auto found = _keys.constFind(value);
    if (found != _keys.cend())
        return found.value();
    // The key is the index in both lists, so _values and _texts must grow together and keep their
    // order.
    const auto key = quint32(_values.size());
    _values.append(value);
    _texts.append(jsonText(value));
    _keys.insert(value, key);
    return key;
}

void MessageStore::append(const QJsonObject &record) {
    _scratch.clear();
    using MessageCells::putValue;
    // The order is fixed: idOf() reads the first cell, stamp() the second or third, and
    // messageText() skips three to reach the message.
    putValue(_scratch, record.value(QLatin1String("id")), false, _nested);
    putValue(_scratch, record.value(QLatin1String("timestamp")), true, _nested);
    putValue(_scratch, record.value(QLatin1String("created_at")), true, _nested);
    putValue(_scratch, record.value(QLatin1String("message")), false, _nested);
    appendCells(intern(record.value(QLatin1String("username"))),
                intern(record.value(QLatin1String("channel"))), _scratch, idIn(record));
}

void MessageStore::appendCells(quint32 author, quint32 channel, std::string_view cells,
                               const QJsonValue &id) {
    // The cells are copied, so append() can reuse _scratch for the next record.
    _rows.push_back(Row{author, channel, _arena.copy(cells)});
    if (!id.isUndefined())
        noteId(quint32(_rows.size() - 1), id);
}

QJsonValue MessageStore::idOf(qsizetype row) const {
    const char *cell = _rows[size_t(row)].cells;
    return MessageCells::isMissing(cell) ? QJsonValue(QJsonValue::Undefined)
                                         : MessageCells::value(cell, _nested);
}

QString MessageStore::messageText(qsizetype row) const {
    const char *cell = _rows[size_t(row)].cells;
    for (int i = 0; i < 3; ++i)
        cell = MessageCells::skip(cell);
    return MessageCells::text(cell);
}

QJsonValue MessageStore::stamp(qsizetype row) const {
    const char *timestamp = MessageCells::skip(_rows[size_t(row)].cells);
    const char *cell = static_cast<unsigned char>(*timestamp) == MessageCells::Absent
                           ? MessageCells::skip(timestamp)
                           : timestamp;
    return MessageCells::value(cell, _nested);
}

QString MessageStore::timeOfDay(qsizetype row) const {
    const char *timestamp = MessageCells::skip(_rows[size_t(row)].cells);
    return MessageCells::timeOfDay(
        MessageCells::isMissing(timestamp) ? MessageCells::skip(timestamp) : timestamp);
}

QJsonObject MessageStore::object(qsizetype row) const {
    const Row &r = _rows[size_t(row)];
    QJsonObject record;
    const auto add = [&](const char *key, const QJsonValue &value) {
        if (!value.isUndefined())
            record.insert(QLatin1String(key), value);
    };
    const char *cell = r.cells;
    for (const char *key : {"id", "timestamp", "created_at", "message"}) {
        add(key, MessageCells::value(cell, _nested));
        cell = MessageCells::skip(cell);
    }
    add("username", _values[r.author]);
    add("channel", _values[r.channel]);
    return record;
}

void MessageStore::place(size_t hash, quint32 row) {
    // The mask works as a remainder because the table size is a power of two: with 16 slots, hash
    // 21 gives 21 & 15 = 5, and slot 6 is tried if 5 is taken. The loop ends only at an empty
    // slot, which noteId() ensures.
    const size_t mask = _idSlots.size() - 1;
    size_t i = hash & mask;
    while (_idSlots[i])
        i = (i + 1) & mask;
    _idSlots[i] = row + 1;
}

void MessageStore::noteId(quint32 row, const QJsonValue &id) {
    // At most half full, so a search ends soon at an empty slot.
    if (size_t(_ids + 1) * 2 > _idSlots.size()) {
        // Starts at 16 slots and doubles: the ninth id needs 18 > 16, so the table grows to 32.
        // Positions depend on the mask, so each stored row is placed again from the id in its
        // cells.
        std::vector<quint32> old(std::max<size_t>(16, _idSlots.size() * 2), 0);
        old.swap(_idSlots);
        for (quint32 slot : old)
            if (slot)
                place(idHash(idOf(slot - 1)), slot - 1);
    }
    place(idHash(id), row);
    // Counts rows, not distinct ids: rows sharing an id each take a slot.
    ++_ids;
}

bool MessageStore::containsDuplicate(const QJsonObject &record) const {
    const QJsonValue id = idIn(record);
    if (id.isUndefined() || _idSlots.empty())
        return false;
    const QJsonValue author = record.value(QLatin1String("username"));
    const QJsonValue message = record.value(QLatin1String("message"));
    const QJsonValue time = timeIn(record);
    const size_t mask = _idSlots.size() - 1;
    for (size_t i = idHash(id) & mask; _idSlots[i]; i = (i + 1) & mask) {
        const qsizetype row = _idSlots[i] - 1;
        // Different ids can share a run of slots, and one id can belong to several rows, so a
        // mismatch here or below moves on to the next slot instead of ending the search.
        if (idOf(row) != id)
            continue;
        const char *cell = _rows[size_t(row)].cells;
        for (int skipped = 0; skipped < 3; ++skipped)
            cell = MessageCells::skip(cell);
        if (_values[_rows[size_t(row)].author] == author &&
            MessageCells::value(cell, _nested) == message && stamp(row) == time)
            return true;
    }
    return false;
}
