#pragma once

#include "workspace/messages/message_store.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QtQml/qqmlregistration.h>

// The messages of the active conversation, oldest first, held compactly (MessageStore),
// then the user's own messages that wait to be sent (pending rows, last). Appending a live
// message is O(1) and views build their rows lazily from the roles.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // username, message: the record's text forms ("?" and "" when absent); time: the local
    // "HH:mm" of its sending, empty when unknown; grouped: the row continues a run of the
    // previous record's author; pending: a message of the user's that waits to be sent.
    enum Role {
        UsernameRole = Qt::UserRole + 1,
        MessageRole,
        TimestampRole,
        ChannelRole,
        TimeRole,
        GroupedRole,
        PendingRole
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every row, the pending ones included.
    int count() const { return static_cast<int>(_messages.size() + _pending.size()); }
    // The rows of the service's messages, before the pending ones.
    int sentCount() const { return static_cast<int>(_messages.size()); }
    // Record `row` with the fields the client reads ("id", "username", "message",
    // "timestamp", "created_at", "channel"), made when asked for; a pending row's record is
    // the one it was shown with.
    QJsonObject at(int row) const;
    bool isPending(int row) const { return row >= sentCount() && row < count(); }
    const MessageStore &records() const { return _messages; }

    // Replaces every message by the elements of `records` that are objects.
    void reset(const QJsonArray &records);
    // Replaces every message by records read already (see readMessageHistory). Pending rows
    // stay.
    void reset(MessageStore &&records);
    // Adds the records that are not held already (see containsDuplicate) after the service's
    // messages, in their order; the rows shown stay where they are. The number added.
    int merge(const MessageStore &records);
    // Adds a message of the service after its others, before the pending rows.
    void append(const QJsonObject &record);
    // Empties the list, pending rows included.
    void clear();
    // The pending rows, replaced; each a record of "username", "message" and "channel".
    void setPending(const QList<QJsonObject> &records);
    void appendPending(const QJsonObject &record);
    // Pending row `index` (from 0, the oldest) came back from the service as `record`: it
    // goes, and the record takes its place at the end of the service's messages.
    void settlePending(int index, const QJsonObject &record);
    // Pending row `index` goes (the service refused it).
    void removePending(int index);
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
    // The "username" of a row as a value, for runs across the pending rows.
    QJsonValue authorValue(int row) const;
    void insertSent(const QJsonObject &record);

    MessageStore _messages;
    QList<QJsonObject> _pending;
};
