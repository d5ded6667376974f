/*
 * Holds the friend records as raw JSON and answers the views' role queries straight from them.
 * Both ways of changing the data, a full reload and a presence update, go through replaceRow()
 * when rows can stay, which signals only records that differ. Each of them also compares the
 * online count before and after, so that listeners hear of it once per update, after the rows are
 * final.
 */
#include "workspace/friend_list_model.h"

#include "ui/visual_pieces.h"

#include <QJsonObject>

namespace {
QJsonValue usernameOf(const QJsonValue &record) {
    return record.toObject().value(QLatin1String("username"));
}
bool isOnline(const QJsonValue &record) {
    // A missing or non-boolean "online" counts as offline.
    const QJsonValue online = record.toObject().value(QLatin1String("online"));
    return online.isBool() && online.toBool();
}
} // namespace

int FriendListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant FriendListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const QJsonValue record = _records.at(index.row());
    switch (role) {
    case UsernameRole:
        return jsonText(usernameOf(record));
    case OnlineRole:
        return isOnline(record);
    case RecordRole:
        return record.toVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> FriendListModel::roleNames() const {
    return {{UsernameRole, "username"}, {OnlineRole, "online"}, {RecordRole, "record"}};
}

int FriendListModel::onlineCount() const {
    int online = 0;
    for (const auto &record : _records)
        online += isOnline(record) ? 1 : 0;
    return online;
}

void FriendListModel::setRecords(const QJsonArray &records) {
    const int onlineBefore = onlineCount();
    // Names are compared position by position, so the same friends in another order also count as
    // a different list and cause a reset.
    bool sameFriends = records.size() == _records.size();
    for (qsizetype i = 0; sameFriends && i < records.size(); ++i)
        sameFriends = usernameOf(records.at(i)) == usernameOf(_records.at(i));
    if (sameFriends) {
        for (qsizetype i = 0; i < records.size(); ++i)
            replaceRow(i, records.at(i));
    } else {
        const bool countChanges = records.size() != _records.size();
        beginResetModel();
        _records = records;
        endResetModel();
        if (countChanges)
            emit countChanged();
    }
    if (onlineCount() != onlineBefore)
        emit onlineCountChanged();
}

void FriendListModel::setOnline(const QSet<QString> &online) {
    const int onlineBefore = onlineCount();
    for (qsizetype i = 0; i < _records.size(); ++i) {
        QJsonObject record = _records.at(i).toObject();
        // Written into the record itself, so RecordRole and onlineCount() see the same presence; a
        // friend absent from the set becomes false.
        record.insert(QLatin1String("online"),
                      online.contains(record.value(QLatin1String("username")).toString()));
        replaceRow(i, record);
    }
    if (onlineCount() != onlineBefore)
        emit onlineCountChanged();
}

void FriendListModel::replaceRow(qsizetype row, const QJsonValue &record) {
    // An equal record emits nothing, so a repeated presence update costs the views no redraw.
    if (_records.at(row) == record)
        return;
    _records.replace(row, record);
    const QModelIndex at = index(static_cast<int>(row));
    emit dataChanged(at, at);
}
