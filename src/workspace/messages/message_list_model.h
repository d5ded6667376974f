#pragma once

#include "workspace/messages/message_store.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QtQml/qqmlregistration.h>

// The messages of the active conversation, oldest first, held compactly (MessageStore).
// Appending a live message is O(1) and views build their rows lazily from the roles.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // username, message: the record's text forms ("?" and "" when absent); time: the local
    // "HH:mm" of its sending, empty when unknown; grouped: the row continues a run of the
    // previous record's author.
    enum Role {
        UsernameRole = Qt::UserRole + 1,
        MessageRole,
        TimestampRole,
        ChannelRole,
        TimeRole,
        GroupedRole
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(_messages.size()); }
    // Record `row` with the fields the client reads ("id", "username", "message",
    // "timestamp", "created_at", "channel"), made when asked for.
    QJsonObject at(int row) const { return _messages.object(row); }
    const MessageStore &records() const { return _messages; }

    // Replaces every message by the elements of `records` that are objects.
    void reset(const QJsonArray &records);
    // Replaces every message by records read already (see readMessageHistory).
    void reset(MessageStore &&records);
    void append(const QJsonObject &record);
    void clear();
    // True when `record` is held already: a record with the same "id", author ("username"),
    // text ("message") and time ("timestamp", else "created_at"). A service may reuse an id
    // for a new message or omit it, so the id alone does not make a duplicate, and a record
    // without an id never is one.
    bool containsDuplicate(const QJsonObject &record) const {
        return _messages.containsDuplicate(record);
    }
    // True when record `row` continues the run of record `row - 1` (same "username", two
    // absent values counting as equal); record 0 never does.
    bool grouped(int row) const;

signals:
    void countChanged();

private:
    MessageStore _messages;
};
