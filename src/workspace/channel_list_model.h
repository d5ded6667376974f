#pragma once

#include "session/channel_keys.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The text channels or the voice channels of one server as its record lists them: the
// records that have an id, in their order, each row with what the sidebar shows of it.
class ChannelListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the server list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // channelKey: the channel's key; channelId: its id's text form; name: its "name" as text
    // (the empty text when absent); maxUsers: a voice channel's "maxUsers" when it is a
    // number, cut to a whole number as the view shows it, else 0; record: the whole record.
    enum Role {
        ChannelKeyRole = Qt::UserRole + 1,
        ChannelIdRole,
        NameRole,
        MaxUsersRole,
        RecordRole
    };

    // `kind`: Text or Voice, the kind of key the rows get.
    ChannelListModel(ChannelKind kind, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(_rows.size()); }
    // The rows anew from a server's "channels" or "voiceChannels" array.
    void setRecords(const QJsonArray &channels);

signals:
    void countChanged();

private:
    ChannelKind _kind;
    QList<QJsonObject> _rows;
};
