/*
 * Presents two containers as one list: rows below sentCount() come from the compact store, the
 * rest from the pending records. A row number is therefore turned into a pending index by
 * subtracting sentCount(), and each insertion of a sent message moves the pending rows down. Every
 * change happens between the matching begin and end calls, with row numbers worked out beforehand.
 * Where a row gets a new predecessor, its grouped role is announced again, since that role depends
 * on two rows.
 */
#include "workspace/messages/message_list_model.h"

int MessageListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const int row = index.row();
    if (isPending(row)) {
        // With 5 sent messages, row 6 is pending record 1.
        const QJsonObject &record = _pending.at(row - sentCount());
        switch (role) {
        case UsernameRole:
            return record.value(QLatin1String("username")).toString(QStringLiteral("?"));
        case MessageRole:
            return record.value(QLatin1String("message")).toString();
        case ChannelRole:
            return record.value(QLatin1String("channel")).toString();
        case TimeRole:
        case TimestampRole:
            return QString();
        case GroupedRole:
            return grouped(row);
        case PendingRole:
            return true;
        default:
            return {};
        }
    }
    switch (role) {
    case PendingRole:
        return false;
    case UsernameRole: {
        // A null text means the author is absent or has no text form; an empty name is not null
        // and is shown as it is.
        const QString author = _messages.authorText(row);
        return author.isNull() ? QStringLiteral("?") : author;
    }
    case MessageRole:
        return _messages.messageText(row);
    case TimeRole:
        return _messages.timeOfDay(row);
    case GroupedRole:
        return grouped(row);
    case TimestampRole:
        return _messages.stamp(row).toString();
    case ChannelRole:
        return _messages.channel(row).toString();
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {{UsernameRole, "username"}, {MessageRole, "message"}, {TimestampRole, "timestamp"},
            {ChannelRole, "channel"},   {TimeRole, "time"},       {GroupedRole, "grouped"},
            {PendingRole, "pending"}};
}

void MessageListModel::reset(const QJsonArray &records) {
    MessageStore read;
    for (const auto &record : records)
        if (record.isObject())
            read.append(record.toObject());
    reset(std::move(read));
}

// The row is not checked against count(): whatever is not pending goes to the store, so callers
// pass a row that exists.
QJsonObject MessageListModel::at(int row) const {
    if (isPending(row))
        return _pending.at(row - sentCount());
    return _messages.object(row);
}

void MessageListModel::reset(MessageStore &&records) {
    beginResetModel();
    // The records held so far go once the views have let go of them.
    MessageStore old = std::exchange(_messages, std::move(records));
    endResetModel();
    emit countChanged();
}

int MessageListModel::merge(const MessageStore &records) {
    // The missing records are gathered first because beginInsertRows must be told the exact range
    // before the store changes. With 10 sent messages and 3 missing, rows 10 to 12 are announced.
    QList<QJsonObject> missing;
    for (qsizetype row = 0; row < records.size(); ++row) {
        QJsonObject record = records.object(row);
        if (!_messages.containsDuplicate(record))
            missing.append(std::move(record));
    }
    if (missing.isEmpty())
        return 0;
    const int first = sentCount();
    beginInsertRows({}, first, first + int(missing.size()) - 1);
    for (const QJsonObject &record : missing)
        _messages.append(record);
    endInsertRows();
    // The first pending row may now follow another author.
    if (!_pending.isEmpty()) {
        const QModelIndex next = index(sentCount());
        emit dataChanged(next, next, {GroupedRole});
    }
    emit countChanged();
    return int(missing.size());
}

// Leaves countChanged to the caller. The first pending row, if there is one, now follows the new
// record, so its grouping is read again.
void MessageListModel::insertSent(const QJsonObject &record) {
    const int row = sentCount();
    beginInsertRows({}, row, row);
    _messages.append(record);
    endInsertRows();
    if (!_pending.isEmpty()) {
        const QModelIndex next = index(sentCount());
        emit dataChanged(next, next, {GroupedRole});
    }
}

void MessageListModel::append(const QJsonObject &record) {
    insertSent(record);
    emit countChanged();
}

void MessageListModel::clear() {
    if (count() == 0)
        return;
    beginResetModel();
    // The old records live until the function returns, after the views have been told of the
    // reset.
    MessageStore old = std::exchange(_messages, MessageStore());
    _pending.clear();
    endResetModel();
    emit countChanged();
}

// Replaces the rows as a removal followed by an insertion, each skipped when it would be empty,
// since a range must hold at least one row. With 4 sent and 2 pending messages, rows 4 and 5 are
// removed and the new ones start at row 4.
void MessageListModel::setPending(const QList<QJsonObject> &records) {
    if (!_pending.isEmpty()) {
        beginRemoveRows({}, sentCount(), count() - 1);
        _pending.clear();
        endRemoveRows();
    }
    if (!records.isEmpty()) {
        beginInsertRows({}, sentCount(), sentCount() + int(records.size()) - 1);
        _pending = records;
        endInsertRows();
    }
    emit countChanged();
}

void MessageListModel::appendPending(const QJsonObject &record) {
    const int row = count();
    beginInsertRows({}, row, row);
    _pending.append(record);
    endInsertRows();
    emit countChanged();
}

void MessageListModel::removePending(int index) {
    if (index < 0 || index >= _pending.size())
        return;
    const int row = sentCount() + index;
    beginRemoveRows({}, row, row);
    _pending.removeAt(index);
    endRemoveRows();
    // After the removal, `row` is the number of the record that followed the removed one, if any.
    // With 5 sent and 3 pending, removing index 1 takes out row 6, and the former row 7 is
    // refreshed as row 6.
    if (row < count()) {
        const QModelIndex next = this->index(row);
        emit dataChanged(next, next, {GroupedRole});
    }
    emit countChanged();
}

void MessageListModel::settlePending(int index, const QJsonObject &record) {
    if (index < 0 || index >= _pending.size())
        return;
    if (index == 0) {
        // The same row: it was last of the sent ones to be, and now it is.
        const int row = sentCount();
        // One container shrinks as the other grows, so the total and the row numbers hold, and
        // neither an insertion nor countChanged is announced. With 5 sent and 2 pending, row 5
        // merely changes from pending to sent.
        _pending.removeFirst();
        _messages.append(record);
        const QModelIndex changed = this->index(row);
        emit dataChanged(changed, changed);
        return;
    }
    // A later pending row has to move ahead of the older ones, so it is removed and inserted anew.
    // With 5 sent and 2 pending, index 1 leaves row 6 and the record enters at row 5.
    removePending(index);
    append(record);
}

QJsonValue MessageListModel::authorValue(int row) const {
    if (isPending(row))
        return _pending.at(row - sentCount()).value(QLatin1String("username"));
    return _messages.object(row).value(QLatin1String("username"));
}

bool MessageListModel::grouped(int row) const {
    if (row <= 0 || row >= count())
        return false;
    // Two sent rows compare the keys of their authors, without building a record. At the first
    // pending row and after it, the names are compared as JSON values, because pending records
    // have no key.
    if (row < sentCount())
        return _messages.authorKey(row - 1) == _messages.authorKey(row);
    return authorValue(row - 1) == authorValue(row);
}
