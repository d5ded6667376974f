#pragma once

#include "workspace/messages/message_list_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

class ServiceClient;
class ServerListModel;
class SocketIoClient;

// What the conversation column shows: the selection (a server, a text channel or a direct
// conversation), the messages of the open conversation, and the composer.
class Conversation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(QString serverId READ serverId NOTIFY selectionChanged)
    Q_PROPERTY(QString channel READ channel NOTIFY selectionChanged)
    Q_PROPERTY(QString dmUser READ dmUser NOTIFY selectionChanged)
    Q_PROPERTY(QString activeChannelName READ _activeChannelName NOTIFY activeChannelChanged)
    // False when the name is none: no open text channel, or one that no loaded server has.
    Q_PROPERTY(bool hasActiveChannelName READ hasActiveChannelName NOTIFY activeChannelChanged)
    Q_PROPERTY(
        QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
public:
    Conversation(ServiceClient &service, const ServerListModel &servers, QObject *parent);

    QString serverId() const { return _serverId; }
    QString channel() const { return _channel; }
    QString dmUser() const { return _dmUser; }
    QString composerText() const { return _composerText; }
    void setComposerText(const QString &text);
    MessageListModel *messages() { return &_messages; }
    QString _activeChannelName() const;
    bool hasActiveChannelName() const { return !_activeChannelName().isNull(); }

    // The user's own name (for direct conversation keys) and the realtime connection.
    void setUsername(const QString &username) { _username = username; }
    void setConnection(SocketIoClient *socket);

    Q_INVOKABLE void openServerChannel(const QString &serverId, const QVariantMap &channel);
    void _openServerChannel(const QString &serverId, const QJsonObject &channel);
    Q_INVOKABLE void _openDm(const QString &username);
    Q_INVOKABLE void _openHome();
    Q_INVOKABLE void selectServer(const QString &serverId);
    Q_INVOKABLE void _send();

    QCoro::Task<> _loadMessages();
    void _toBottom();
    // Sets all three parts of the selection at once.
    void setSelection(const QString &serverId, const QString &channel, const QString &dmUser);
    // Keeps the selection valid for a new server list: a server that is gone closes
    // everything, a text channel that is gone closes the conversation; either empties the
    // messages.
    void keepValid();
    // A "new_message" event.
    void onNewMessage(const QJsonValue &payload);
    // True while a history reply is being read on the reader thread. Live messages of the
    // conversation wait meanwhile and are added after the history, in the order they came.
    bool readingHistory() const { return _readingHistory > 0; }
    // The thread that reads history replies, off the user-interface thread.
    QThreadPool &historyReader() { return _historyReader; }

signals:
    void selectionChanged();
    // The open text channel's name may have changed (selection or server list).
    void activeChannelChanged();
    void composerTextChanged();
    // The message list scrolls to its end after the next frame (220 ms, ease-out).
    void scrollToBottomRequested();
    void composerFocusRequested();

private:
    ServiceClient &_service;
    const ServerListModel &_servers;
    QPointer<SocketIoClient> _socket;
    QString _username;
    QString _serverId;
    QString _channel;
    QString _dmUser;
    QString _composerText;
    MessageListModel _messages;
    int _readingHistory = 0;
    QList<QJsonObject> _heldMessages;
    // Last, so that it is gone (its reading finished) before the rest.
    QThreadPool _historyReader;
};
