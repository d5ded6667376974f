/*
 * Offers channel records, kept as JSON objects, to a view as a flat list. setRecords replaces all
 * rows at once, and data works out each role from the stored record when asked, with the kind
 * given at construction choosing between voice and text keys. Values of an unexpected type are
 * turned into plain defaults, so that delegates get the type they bind to.
 */
#include "workspace/channel_list_model.h"

#include "session/records.h"

#include <cmath>

namespace {
QJsonValue idOf(const QJsonObject &record) {
    return record.value(QLatin1String("id"));
}

// A number as a whole-number view property takes it: cut toward zero and wrapped into 32
// bits.
int wholeNumber(double value) {
    // NaN and the infinities have no whole part to wrap, so they count as 0.
    if (!std::isfinite(value))
        return 0;
    constexpr double range = 4294967296.0;
    double wrapped = std::fmod(std::trunc(value), range);
    if (wrapped < 0)
        wrapped += range;
    // The upper half of the range stands for negative numbers: 4294967295 becomes -1, and
    // 2147483648 becomes -2147483648, which keeps the cast within int.
    if (wrapped >= range / 2)
        wrapped -= range;
    return static_cast<int>(wrapped);
}
} // namespace

ChannelListModel::ChannelListModel(ChannelKind kind, QObject *parent)
    : QAbstractListModel(parent), _kind(kind) {
}

int ChannelListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const QJsonObject &record = _rows.at(index.row());
    switch (role) {
    case ChannelKeyRole:
        return _kind == ChannelKind::Voice ? voiceChannelKey(idOf(record))
                                           : textChannelKey(idOf(record));
    case ChannelIdRole:
        return asId(idOf(record));
    case NameRole: {
        const QString name = jsonText(record.value(QLatin1String("name")));
        return name.isNull() ? QStringLiteral("") : name;
    }
    case MaxUsersRole: {
        const QJsonValue limit = record.value(QLatin1String("maxUsers"));
        return limit.isDouble() ? wholeNumber(limit.toDouble()) : 0;
    }
    case RecordRole:
        return record.toVariantMap();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const {
    return {{ChannelKeyRole, "channelKey"},
            {ChannelIdRole, "channelId"},
            {NameRole, "name"},
            {MaxUsersRole, "maxUsers"},
            {RecordRole, "record"}};
}

void ChannelListModel::setRecords(const QJsonArray &channels) {
    const int before = count();
    beginResetModel();
    _rows.clear();
    for (const auto &c : channels) {
        const QJsonObject record = c.toObject();
        // Records without a usable id are left out, since the row's key and id are both made from
        // it.
        if (!asId(idOf(record)).isNull())
            _rows.append(record);
    }
    endResetModel();
    if (count() != before)
        emit countChanged();
}
