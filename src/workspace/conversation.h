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
    Q_PROPERTY(History history READ history NOTIFY historyChanged)
public:
    // Whether the open conversation's history is in. Until it is (and when it could not be
    // fetched) an empty list says nothing about the conversation. With nothing open it is
    // Loaded: there is nothing to fetch.
    enum History { Loading, Loaded, Failed };
    Q_ENUM(History)

    Conversation(ServiceClient &service, const ServerListModel &servers, QObject *parent);

    QString serverId() const { return _serverId; }
    QString channel() const { return _channel; }
    QString dmUser() const { return _dmUser; }
    QString composerText() const { return _composerText; }
    void setComposerText(const QString &text);
    MessageListModel *messages() { return &_messages; }
    History history() const { return _history; }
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
    // Fetches the open conversation's history again after the connection came back without
    // the events it missed: what the list lacks is added after what it shows, which stays
    // where it is. A list with no history in yet is loaded as by _loadMessages.
    QCoro::Task<> _refreshMessages();
    // Fetches the open conversation's history again when its last fetch failed; for a move
    // that opens the conversation that is open already.
    void reloadIfFailed();
    void _toBottom();
    // Sets all three parts of the selection at once.
    void setSelection(const QString &serverId, const QString &channel, const QString &dmUser);
    // Keeps the selection valid for a new server list: a server that is gone closes
    // everything, a text channel that is gone closes the conversation; either empties the
    // messages.
    void keepValid();
    // A "new_message" event.
    void onNewMessage(const QJsonValue &payload);
    // A "request_refused" event: a refused message of the user's waits no more.
    void onRequestRefused(const QJsonValue &payload);
    // Messages typed while the connection was down, oldest first, in every conversation.
    const QList<QJsonObject> &pending() const { return _pending; }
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
    // Messages the list lacked are about to be added after the others, and were added: a
    // view at the end of the list follows them, one scrolled up stays where it is.
    void historyGrowing();
    void historyGrown();
    void composerFocusRequested();
    void historyChanged();

private:
    // Empties the list for another conversation (or none): the histories asked for so far
    // are of what it showed before.
    void startOver(History history);
    void setHistory(History history);
    // True when the reply to fetch `fetch` of `key` may still be shown: the conversation is
    // open, and nothing newer than it is shown since it was opened.
    bool showable(const QString &key, quint64 fetch) const {
        return _channel == key && fetch > _shownFetch;
    }
    // The newest fetch came to nothing: a list that was shown stays, an empty one is no
    // history.
    void fetchFailed(quint64 fetch);
    QCoro::Task<> fetchHistory(bool merge);
    // Empties the list but for the messages of the open conversation that wait to be sent.
    void emptyList();
    QList<QJsonObject> pendingOf(const QString &channel) const;
    // The place of the first pending message of `channel` for which `matches` holds, among
    // that channel's pending messages, and in the whole list; -1 and -1 when there is none.
    template <typename Matches>
    std::pair<int, int> findPending(const QString &channel, Matches matches) const;

    ServiceClient &_service;
    const ServerListModel &_servers;
    QPointer<SocketIoClient> _socket;
    QString _username;
    QString _serverId;
    QString _channel;
    QString _dmUser;
    QString _composerText;
    MessageListModel _messages;
    History _history = Loaded;
    // Every history fetch has a number, in the order they were asked for. Replies can come
    // in any order; one shows only when it is newer than the history shown, and never one
    // asked for before the conversation was last opened (it lacks what was written since).
    quint64 _fetches = 0;
    quint64 _shownFetch = 0;
    int _readingHistory = 0;
    QList<QJsonObject> _heldMessages;
    QList<QJsonObject> _pending;
    // Last, so that it is gone (its reading finished) before the rest.
    QThreadPool _historyReader;
};
