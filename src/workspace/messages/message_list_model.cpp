#include "workspace/messages/message_list_model.h"

int MessageListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const int row = index.row();
    switch (role) {
    case UsernameRole: {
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
            {ChannelRole, "channel"},   {TimeRole, "time"},       {GroupedRole, "grouped"}};
}

void MessageListModel::reset(const QJsonArray &records) {
    MessageStore read;
    for (const auto &record : records)
        if (record.isObject())
            read.append(record.toObject());
    reset(std::move(read));
}

void MessageListModel::reset(MessageStore &&records) {
    beginResetModel();
    // The records held so far go once the views have let go of them.
    MessageStore old = std::exchange(_messages, std::move(records));
    endResetModel();
    emit countChanged();
}

void MessageListModel::append(const QJsonObject &record) {
    const int row = count();
    beginInsertRows({}, row, row);
    _messages.append(record);
    endInsertRows();
    emit countChanged();
}

void MessageListModel::clear() {
    if (_messages.isEmpty())
        return;
    beginResetModel();
    MessageStore old = std::exchange(_messages, MessageStore());
    endResetModel();
    emit countChanged();
}

bool MessageListModel::grouped(int row) const {
    if (row <= 0 || row >= count())
        return false;
    return _messages.authorKey(row - 1) == _messages.authorKey(row);
}
