#pragma once

#include "workspace/channel_list_model.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The servers the user belongs to, as the service listed them. The rows are the servers that
// have an id; the selected one is exposed with its id, name, text and voice channels and
// whether the user owns it.
class ServerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The selected server's record; null on the home view or when no listed server has the id.
    Q_PROPERTY(QVariant selected READ selected NOTIFY selectedChanged)
    // Its id's text form and its "name" as text ("?" when absent); empty without one.
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectedChanged)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY selectedChanged)
    // Its channels; empty without one.
    Q_PROPERTY(ChannelListModel *textChannels READ textChannels CONSTANT)
    Q_PROPERTY(ChannelListModel *voiceChannels READ voiceChannels CONSTANT)
public:
    // serverId: the id's text form; name: the name's text form, "?" when absent; record: the
    // whole record.
    enum Role { ServerIdRole = Qt::UserRole + 1, NameRole, RecordRole };

    explicit ServerListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(_rows.size()); }
    // Every record of the last reply, in its order, those without an id included.
    const QJsonArray &records() const { return _records; }
    void setRecords(const QJsonArray &records);

    // The first record whose id is `serverId`; none when there is no such server.
    std::optional<QJsonObject> find(const QString &serverId) const;
    // Whether `server` has a text channel with this "ch:" key.
    static bool hasTextChannel(const QJsonObject &server, const QString &key);
    // Whether any server has a voice channel with this "vc:" key.
    bool hasVoiceChannel(const QString &key) const;
    // The name of the text channel with this key in any server: none when no server has it,
    // empty when its name is not a text.
    QString textChannelName(const QString &key) const;

    void setSelectedId(const QString &serverId);
    void setUsername(const QString &username);
    QVariant selected() const;
    QString selectedId() const;
    QString selectedName() const;
    bool isOwner() const;
    ChannelListModel *textChannels() { return &_textChannels; }
    ChannelListModel *voiceChannels() { return &_voiceChannels; }

signals:
    void countChanged();
    void selectedChanged();

private:
    // Finds the selected server again and shows its channels.
    void reselect();
    std::optional<QJsonObject> findSelected() const;

    QJsonArray _records;
    QList<QJsonObject> _rows; // the records with an id
    std::optional<QJsonObject> _selected;
    QString _selectedId;
    QString _username;
    ChannelListModel _textChannels;
    ChannelListModel _voiceChannels;
};
