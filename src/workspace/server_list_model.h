#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The servers the user belongs to, as the service listed them. The rows are the servers that
// have an id; the selected one is exposed with its text and voice channels (those with an
// id) and whether the user owns it.
class ServerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The selected server's record; null on the home view or when no listed server has the id.
    Q_PROPERTY(QVariant selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY selectedChanged)
    Q_PROPERTY(QVariantList channels READ channels NOTIFY selectedChanged)
    Q_PROPERTY(QVariantList voiceChannels READ voiceChannels NOTIFY selectedChanged)
public:
    // serverId: the id's text form; name: the name's text form, "?" when absent; record: the
    // whole record.
    enum Role { ServerIdRole = Qt::UserRole + 1, NameRole, RecordRole };

    using QAbstractListModel::QAbstractListModel;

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
    bool isOwner() const;
    QVariantList channels() const { return withIds(QLatin1String("channels")); }
    QVariantList voiceChannels() const { return withIds(QLatin1String("voiceChannels")); }

signals:
    void countChanged();
    void selectedChanged();

private:
    QVariantList withIds(QLatin1String key) const;
    std::optional<QJsonObject> findSelected() const;

    QJsonArray _records;
    QList<QJsonObject> _rows; // the records with an id
    std::optional<QJsonObject> _selected;
    QString _selectedId;
    QString _username;
};
