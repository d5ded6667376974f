#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// The user's friends as the service listed them. A presence update or a reload with the
// same friends changes the rows in place, so the views keep their rows (and any menu open
// on one); only a different set of friends rebuilds the list.
class FriendListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // username: the record's "username" as text ("" when absent); online: its "online" is
    // true; record: the whole record.
    enum Role { UsernameRole = Qt::UserRole + 1, OnlineRole, RecordRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(_records.size()); }
    const QJsonArray &records() const { return _records; }
    int onlineCount() const;

    void setRecords(const QJsonArray &records);
    // Marks exactly the friends whose "username" is in `online` as online.
    void setOnline(const QSet<QString> &online);

signals:
    void countChanged();
    void onlineCountChanged();

private:
    QJsonArray _records;
    void replaceRow(qsizetype row, const QJsonValue &record);
};
