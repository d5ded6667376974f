#include "workspace/message_list_model.h"

#include "ui/visual_pieces.h"

namespace {
// The record's "id"; undefined when it has none.
QJsonValue idOf(const QJsonObject &record) {
    const QJsonValue id = record.value(QLatin1String("id"));
    return id.isNull() ? QJsonValue(QJsonValue::Undefined) : id;
}
QJsonValue timeOf(const QJsonObject &record) {
    const QJsonValue stamp = record.value(QLatin1String("timestamp"));
    return stamp.isUndefined() ? record.value(QLatin1String("created_at")) : stamp;
}
} // namespace

int MessageListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const QJsonObject &m = at(index.row());
    switch (role) {
    case UsernameRole: {
        const QString author = jsonText(m.value(QLatin1String("username")));
        return author.isNull() ? QStringLiteral("?") : author;
    }
    case MessageRole:
        return jsonText(m.value(QLatin1String("message")));
    case TimeRole:
        return messageTime(m);
    case GroupedRole:
        return grouped(index.row());
    case TimestampRole:
        return timeOf(m).toString();
    case ChannelRole:
        return m.value(QLatin1String("channel")).toString();
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {{UsernameRole, "username"}, {MessageRole, "message"}, {TimestampRole, "timestamp"},
            {ChannelRole, "channel"},   {TimeRole, "time"},       {GroupedRole, "grouped"}};
}

void MessageListModel::reset(const QJsonArray &records) {
    beginResetModel();
    _messages.clear();
    _rowsById.clear();
    for (const auto &record : records)
        if (record.isObject()) {
            _messages.push_back(record.toObject());
            noteId(_messages.size() - 1);
        }
    endResetModel();
    emit countChanged();
}

void MessageListModel::append(const QJsonObject &record) {
    const int row = count();
    beginInsertRows({}, row, row);
    _messages.push_back(record);
    noteId(_messages.size() - 1);
    endInsertRows();
    emit countChanged();
}

void MessageListModel::clear() {
    if (_messages.empty())
        return;
    beginResetModel();
    _messages.clear();
    _rowsById.clear();
    endResetModel();
    emit countChanged();
}

bool MessageListModel::grouped(int row) const {
    if (row <= 0 || row >= count())
        return false;
    return at(row - 1).value(QLatin1String("username")) == at(row).value(QLatin1String("username"));
}

void MessageListModel::noteId(size_t row) {
    const QJsonValue id = idOf(_messages[row]);
    if (!id.isUndefined())
        _rowsById.insert(id, row);
}

bool MessageListModel::containsDuplicate(const QJsonObject &record) const {
    const QJsonValue id = idOf(record);
    if (id.isUndefined())
        return false;
    const QLatin1String username("username"), message("message");
    for (auto it = _rowsById.find(id); it != _rowsById.end() && it.key() == id; ++it) {
        const QJsonObject &held = _messages[it.value()];
        if (held.value(username) == record.value(username) &&
            held.value(message) == record.value(message) && timeOf(held) == timeOf(record))
            return true;
    }
    return false;
}
