/*
 * Holds the listed servers twice: _records has the full reply for lookups, _rows only those with
 * an id for the view. The selection is stored as an id and resolved to a record by reselect(),
 * which runs when the list or the id changes, refills both channel models and then signals. The
 * selected properties read that resolved copy; ownership also depends on the username.
 */
#include "workspace/server_list_model.h"

#include "session/channel_keys.h"
#include "session/records.h"

#include <algorithm>

namespace {
// The "channels" or "voiceChannels" array of a server; a missing one counts as empty.
QJsonArray channelsOf(const QJsonObject &server, QLatin1String key) {
    return server.value(key).toArray();
}

QString idOf(const QJsonObject &record) {
    return asId(record.value(QLatin1String("id")));
}
} // namespace

ServerListModel::ServerListModel(QObject *parent)
    : QAbstractListModel(parent), _textChannels(ChannelKind::Text, this),
      _voiceChannels(ChannelKind::Voice, this) {
}

int ServerListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ServerListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const QJsonObject &record = _rows[index.row()];
    switch (role) {
    case ServerIdRole:
        return idOf(record);
    case NameRole: {
        const QString name = jsonText(record.value(QLatin1String("name")));
        return name.isNull() ? QStringLiteral("?") : name;
    }
    case RecordRole:
        return record.toVariantMap();
    }
    return {};
}

QHash<int, QByteArray> ServerListModel::roleNames() const {
    return {{ServerIdRole, "serverId"}, {NameRole, "name"}, {RecordRole, "record"}};
}

void ServerListModel::setRecords(const QJsonArray &records) {
    const int before = count();
    beginResetModel();
    _records = records;
    _rows.clear();
    for (const auto &s : records)
        if (!idOf(s.toObject()).isNull())
            _rows.append(s.toObject());
    endResetModel();
    if (count() != before)
        emit countChanged();
    // Needed even when the id is unchanged: the new list may hold a changed record for it, or
    // none.
    reselect();
}

std::optional<QJsonObject> ServerListModel::find(const QString &serverId) const {
    // A record without an id also yields a null text, so a null serverId would match it.
    if (serverId.isNull())
        return std::nullopt;
    const auto found = std::find_if(_records.begin(), _records.end(),
                                    [&](const auto &s) { return idOf(s.toObject()) == serverId; });
    if (found == _records.end())
        return std::nullopt;
    return (*found).toObject();
}

bool ServerListModel::hasTextChannel(const QJsonObject &server, const QString &key) {
    for (const auto &c : channelsOf(server, QLatin1String("channels")))
        if (textChannelKey(c.toObject().value(QLatin1String("id"))) == key)
            return true;
    return false;
}

bool ServerListModel::hasVoiceChannel(const QString &key) const {
    // Goes through _records, not _rows, so channels of a server without an id are found too.
    for (const auto &s : _records)
        for (const auto &v : channelsOf(s.toObject(), QLatin1String("voiceChannels")))
            if (voiceChannelKey(v.toObject().value(QLatin1String("id"))) == key)
                return true;
    return false;
}

QString ServerListModel::textChannelName(const QString &key) const {
    for (const auto &s : _records)
        for (const auto &c : channelsOf(s.toObject(), QLatin1String("channels"))) {
            const QJsonObject record = c.toObject();
            if (textChannelKey(record.value(QLatin1String("id"))) == key) {
                const auto name = record.value(QLatin1String("name"));
                return name.isString() ? name.toString() : QString();
            }
        }
    return {};
}

void ServerListModel::setSelectedId(const QString &serverId) {
    // QString's == treats null and empty as equal, so the null check is what notices a change
    // between them.
    if (serverId == _selectedId && serverId.isNull() == _selectedId.isNull())
        return;
    // The id is kept even when no server has it. If "7" is set before the list arrives,
    // selectedId() stays empty until setRecords() brings a server 7 and reselect() finds it.
    _selectedId = serverId;
    reselect();
}

void ServerListModel::setUsername(const QString &username) {
    if (username == _username)
        return;
    _username = username;
    // isOwner() compares with the username and is notified by selectedChanged. The selected record
    // stays the same, so reselect() is not needed.
    emit selectedChanged();
}

void ServerListModel::reselect() {
    _selected = findSelected();
    const QJsonObject none;
    // Without a selection both models get an empty list. They are filled before the signal, so its
    // receivers find the channels of the new server.
    _textChannels.setRecords(channelsOf(_selected.value_or(none), QLatin1String("channels")));
    _voiceChannels.setRecords(channelsOf(_selected.value_or(none), QLatin1String("voiceChannels")));
    emit selectedChanged();
}

std::optional<QJsonObject> ServerListModel::findSelected() const {
    // An empty id is the home view's.
    return _selectedId.isEmpty() ? std::nullopt : find(_selectedId);
}

QVariant ServerListModel::selected() const {
    // nullptr reaches QML as null, while an invalid QVariant would arrive as undefined.
    return _selected ? QVariant(_selected->toVariantMap()) : QVariant::fromValue(nullptr);
}

QString ServerListModel::selectedId() const {
    return _selected ? idOf(*_selected) : QString();
}

QString ServerListModel::selectedName() const {
    if (!_selected)
        return {};
    const QJsonValue name = _selected->value(QLatin1String("name"));
    // A name that is there but no text, number or flag shows as nothing, not as "?".
    return name.isUndefined() || name.isNull() ? QStringLiteral("?") : jsonText(name);
}

bool ServerListModel::isOwner() const {
    if (!_selected)
        return false;
    const auto owner = _selected->value(QLatin1String("ownerUsername"));
    // The string check keeps a missing owner from matching an empty username.
    return owner.isString() && owner.toString() == _username;
}
