#include "workspace/message_list_model.h"

#include "ui/visual_pieces.h"

#include <cmath>
#include <optional>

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
    case TimestampRole: {
        const auto stamp = m.value(QLatin1String("timestamp"));
        return (stamp.isUndefined() ? m.value(QLatin1String("created_at")) : stamp).toString();
    }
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
    _ids.clear();
    for (const auto &record : records)
        if (record.isObject()) {
            _messages.push_back(record.toObject());
            noteId(_messages.back());
        }
    endResetModel();
    emit countChanged();
}

void MessageListModel::append(const QJsonObject &record) {
    const int row = count();
    beginInsertRows({}, row, row);
    _messages.push_back(record);
    noteId(record);
    endInsertRows();
    emit countChanged();
}

void MessageListModel::clear() {
    if (_messages.empty())
        return;
    beginResetModel();
    _messages.clear();
    _ids.clear();
    endResetModel();
    emit countChanged();
}

bool MessageListModel::grouped(int row) const {
    if (row <= 0 || row >= count())
        return false;
    return at(row - 1).value(QLatin1String("username")) == at(row).value(QLatin1String("username"));
}

namespace {
// The whole number an "id" holds, if it holds one.
std::optional<qint64> wholeId(const QJsonValue &id) {
    if (!id.isDouble())
        return std::nullopt;
    const double d = id.toDouble();
    if (d != std::floor(d) || std::abs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}
} // namespace

void MessageListModel::noteId(const QJsonObject &record) {
    if (const auto id = wholeId(record.value(QLatin1String("id"))))
        _ids.insert(*id);
}

bool MessageListModel::containsId(const QJsonValue &id) const {
    const auto whole = wholeId(id);
    return whole && _ids.contains(*whole);
}
