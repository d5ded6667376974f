#pragma once

#include "platform/secure_storage.h"
#include "session/realtime/socket_io_options.h"
#include "session/service_client.h"
#include "settings/user_settings.h"
#include "voice/voice_session.h"
#include "workspace/friend_list_model.h"
#include "workspace/message_list_model.h"
#include "workspace/toast_queue.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class SocketIoClient;

// The single owner of a logged-in run's state: the session, friends and requests, servers,
// the active conversation and its messages, the realtime connection and the voice session.
// Views bind to its properties and call its operations; they hold no state of their own.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SecureStorage *storage READ storage WRITE setStorage NOTIFY dependenciesChanged)
    Q_PROPERTY(QUrl serviceUrl READ serviceUrl WRITE setServiceUrl NOTIFY dependenciesChanged)
    Q_PROPERTY(UserSettings *settings READ settings WRITE setSettings NOTIFY dependenciesChanged)
    Q_PROPERTY(QString username READ username NOTIFY sessionChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY sessionChanged)
    Q_PROPERTY(FriendListModel *friends READ friends CONSTANT)
    Q_PROPERTY(QStringList incoming READ incoming NOTIFY friendsChanged)
    Q_PROPERTY(QStringList outgoing READ outgoing NOTIFY friendsChanged)
    Q_PROPERTY(int onlineFriendCount READ onlineFriendCount NOTIFY onlineFriendCountChanged)
    Q_PROPERTY(QVariantList servers READ servers NOTIFY serversChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY selectionChanged)
    Q_PROPERTY(QString channel READ channel NOTIFY selectionChanged)
    Q_PROPERTY(QString dmUser READ dmUser NOTIFY selectionChanged)
    Q_PROPERTY(QString activeChannelName READ _activeChannelName NOTIFY activeChannelChanged)
    // False when the name is none: no open text channel, or one that no loaded server has.
    Q_PROPERTY(bool hasActiveChannelName READ hasActiveChannelName NOTIFY activeChannelChanged)
    Q_PROPERTY(
        QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(ToastQueue *toasts READ toasts CONSTANT)
    Q_PROPERTY(VoiceSession *voice READ voice CONSTANT)
    Q_PROPERTY(bool realtimeOpen READ realtimeOpen NOTIFY realtimeChanged)
public:
    explicit HomeScreenState(QObject *parent = nullptr);
    ~HomeScreenState() override;

    // Dependencies, given by the page (or a test) before start().
    SecureStorage *storage() const { return _storage; }
    void setStorage(SecureStorage *storage);
    QUrl serviceUrl() const { return m_service.baseUrl(); }
    void setServiceUrl(const QUrl &url);
    UserSettings *settings() const { return m_settings; }
    void setSettings(UserSettings *settings);

    QString username() const { return _username; }
    bool isAdmin() const { return _isAdmin; }
    FriendListModel *friends() { return &_friends; }
    QStringList incoming() const { return _incoming; }
    QStringList outgoing() const { return _outgoing; }
    int onlineFriendCount() const { return _friends.onlineCount(); }
    QVariantList servers() const { return _servers.toVariantList(); }
    QString serverId() const { return _serverId; }
    QString channel() const { return _channel; }
    QString dmUser() const { return _dmUser; }
    QString composerText() const { return m_composerText; }
    void setComposerText(const QString &text);
    MessageListModel *messages() { return &_messages; }
    ToastQueue *toasts() { return &m_toasts; }
    VoiceSession *voice() { return &m_voice; }
    bool realtimeOpen() const { return _socket != nullptr; }
    const QJsonArray &friendRecords() const { return _friends.records(); }
    const QJsonArray &serverRecords() const { return _servers; }
    ServiceClient &service() { return m_service; }
    SocketIoClient *socket() const { return _socket; }
    // Reconnection timing of the realtime connection (tests shorten it).
    void setRealtimeOptions(const realtime::SocketIoOptions &options) {
        m_realtimeOptions = options;
    }

    // Called once the page is on screen: installs the push-to-talk hook and starts _boot.
    Q_INVOKABLE void start();

    QCoro::Task<> _boot();
    QCoro::Task<> _loadSettings();
    QCoro::Task<> _loadFriends();
    QCoro::Task<> _loadServers();
    QCoro::Task<> _loadMessages();
    void _toBottom();

    Q_INVOKABLE void openServerChannel(const QString &serverId, const QVariantMap &channel);
    void _openServerChannel(const QString &serverId, const QJsonObject &channel);
    Q_INVOKABLE void _openDm(const QString &username);
    Q_INVOKABLE void _openHome();
    Q_INVOKABLE void selectServer(const QString &serverId);
    QString _activeChannelName() const;
    bool hasActiveChannelName() const { return !_activeChannelName().isNull(); }
    Q_INVOKABLE void _send();
    Q_INVOKABLE void _toast(const QString &text, bool ok = true);
    QCoro::Task<bool> _confirm(QString title, QString message);
    // The confirmation dialog's answer: 1 yes, 0 no, -1 closed without an answer.
    Q_INVOKABLE void resolveConfirm(int answer);
    void _connect(const QString &token);

    // Workspace actions (workspace_actions.cpp): one service call each, then a fixed
    // after-effect; failures end in the failure toast and change nothing.
    QCoro::Task<> _createServer(QString name);
    QCoro::Task<> _addChannel(QString serverId, QString name);
    QCoro::Task<> _addVoiceChannel(QString serverId, QString name, int maxUsers);
    QCoro::Task<> _deleteChannel(QString serverId, QString channelId);
    QCoro::Task<> _deleteVoiceChannel(QString serverId, QString voiceId);
    QCoro::Task<> _deleteServer(QString serverId);
    QCoro::Task<> _leaveServer(QString serverId);
    QCoro::Task<> _inviteToServer(QString serverId, QString username);
    QCoro::Task<> _clearChannelMessages(QString serverId, QString channelId);
    QCoro::Task<> _clearUserMessages(QString serverId, QString channelId, QString username);
    QCoro::Task<> _friendAction(QString action, QString username);

    // Dialogs and menu choices (workspace_dialogs.cpp). Each returns once its dialog has
    // closed and the action it started, if any, has finished.
    QCoro::Task<> _createServerDialog();
    QCoro::Task<> _addChannelDialog(QString serverId);
    QCoro::Task<> _addVoiceChannelDialog(QString serverId);
    QCoro::Task<> _inviteDialog(QString serverId);
    QCoro::Task<> _clearUserMessagesDialog(QString serverId, QString channelId,
                                           QString channelName);
    QCoro::Task<> _addFriendDialog();
    // "invite", "delete" or "leave" from a server's menu.
    QCoro::Task<> _serverMenuChoice(QString choice, QJsonObject server);
    // "clear", "clear-user" or "delete" from a text channel's menu.
    QCoro::Task<> _channelMenuChoice(QString choice, QString serverId, QJsonObject channel);
    QCoro::Task<> _removeFriendAsked(QString username);
    QCoro::Task<> _deleteVoiceChannelAsked(QString serverId, QJsonObject voiceChannel);

    // The same, started from the views (the task runs on by itself).
    Q_INVOKABLE void createServerDialog() { _createServerDialog(); }
    Q_INVOKABLE void addChannelDialog(const QString &serverId) { _addChannelDialog(serverId); }
    Q_INVOKABLE void addVoiceChannelDialog(const QString &serverId) {
        _addVoiceChannelDialog(serverId);
    }
    Q_INVOKABLE void inviteDialog(const QString &serverId) { _inviteDialog(serverId); }
    Q_INVOKABLE void addFriendDialog() { _addFriendDialog(); }
    Q_INVOKABLE void serverMenuChoice(const QString &choice, const QVariantMap &server);
    Q_INVOKABLE void channelMenuChoice(const QString &choice, const QString &serverId,
                                       const QVariantMap &channel);
    Q_INVOKABLE void removeFriendAsked(const QString &username) { _removeFriendAsked(username); }
    Q_INVOKABLE void deleteVoiceChannelAsked(const QString &serverId,
                                             const QVariantMap &voiceChannel);
    Q_INVOKABLE void friendAction(const QString &action, const QString &username) {
        _friendAction(action, username);
    }
    // A row of the open invite dialog: invites that friend, without waiting.
    Q_INVOKABLE void inviteFriend(const QString &serverId, const QString &username) {
        _inviteToServer(serverId, username);
    }
    // The open dialog's answer: an empty map when it closed without a value, otherwise its
    // fields ("text"; for the voice dialog "accepted", "name" and "limit").
    Q_INVOKABLE void resolveDialog(const QVariantMap &result) { emit dialogResolved(result); }

    // Realtime handlers.
    void onOnlineUsers(const QJsonValue &payload);
    void onNewMessage(const QJsonValue &payload);

signals:
    void dependenciesChanged();
    void sessionChanged();
    // A friends reply was applied (friends, incoming and outgoing requests).
    void friendsChanged();
    void onlineFriendCountChanged();
    void serversChanged();
    void selectionChanged();
    // The open text channel's name may have changed (selection or server list).
    void activeChannelChanged();
    void composerTextChanged();
    void realtimeChanged();
    // The message list scrolls to its end after the next frame (220 ms, ease-out).
    void scrollToBottomRequested();
    void composerFocusRequested();
    void confirmRequested(const QString &title, const QString &message);
    void confirmResolved(int answer);
    // A dialog to show: "createServer", "addChannel", "addVoiceChannel", "invite",
    // "clearUserMessages" or "addFriend", with what it shows in `args`.
    void dialogRequested(const QString &kind, const QVariantMap &args);
    void dialogResolved(const QVariantMap &result);
    // Boot steps, in the order they ran (for diagnostics and tests).
    void bootStep(const QString &step);

private:
    // Awaits the answer of a dialog of `kind`; an empty map when it closed without a value.
    QCoro::Task<QVariantMap> askDialog(QString kind, QVariantMap args);
    // Awaits a one-field dialog of `kind`: its text trimmed, empty when it closed without
    // one (or the workspace is gone).
    QCoro::Task<QString> askText(QString kind, QVariantMap args);
    // Shows the failure toast of `result` and returns false when the call failed.
    bool succeeded(const ApiResult &result);
    // Awaits a call that changes the server list; on success reloads the list.
    QCoro::Task<> reloadServersAfter(QCoro::Task<ApiResult> call);
    void setSelection(const QString &serverId, const QString &channel, const QString &dmUser);

    QPointer<SecureStorage> _storage;
    QPointer<UserSettings> m_settings;
    ServiceClient m_service;
    QString _token;
    QString _username;
    bool _isAdmin = false;
    FriendListModel _friends;
    QStringList _incoming;
    QStringList _outgoing;
    QJsonArray _servers;
    QString _serverId;
    QString _channel;
    QString _dmUser;
    MessageListModel _messages;
    ToastQueue m_toasts;
    VoiceSession m_voice;
    QString m_composerText;
    SocketIoClient *_socket = nullptr; // owned as a child
    realtime::SocketIoOptions m_realtimeOptions;
    bool m_started = false;
    bool m_disposing = false;
};
