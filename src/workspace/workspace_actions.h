#pragma once

#include "session/service_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Conversation;
class DialogBroker;
class FriendsState;
class VoiceSession;

// What the actions ask of the workspace that owns them, besides its parts.
class ActionsHost {
public:
    // Reloads the server list (the workspace's _loadServers).
    virtual QCoro::Task<> reloadServers() = 0;
    virtual void actionToast(const QString &text, bool ok) = 0;

protected:
    ~ActionsHost() = default;
};

// What the user can change from the workspace: servers, channels, invitations, messages and
// friendships. Each action is one service call followed by a fixed after-effect whose steps
// run strictly in order; a failed call ends in the failure toast and changes nothing. The
// dialogs and menu choices that lead to an action collect and check their input first.
class WorkspaceActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
public:
    // The workspace's parts the actions use.
    struct Parts {
        ServiceClient &service;
        DialogBroker &dialogs;
        Conversation &conversation;
        FriendsState &friends;
        VoiceSession &voice;
    };

    WorkspaceActions(Parts parts, ActionsHost &host, QObject *parent);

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
    Q_INVOKABLE void serverMenuChoice(const QString &choice, const QVariantMap &server) {
        _serverMenuChoice(choice, QJsonObject::fromVariantMap(server));
    }
    Q_INVOKABLE void channelMenuChoice(const QString &choice, const QString &serverId,
                                       const QVariantMap &channel) {
        _channelMenuChoice(choice, serverId, QJsonObject::fromVariantMap(channel));
    }
    Q_INVOKABLE void removeFriendAsked(const QString &username) { _removeFriendAsked(username); }
    Q_INVOKABLE void deleteVoiceChannelAsked(const QString &serverId,
                                             const QVariantMap &voiceChannel) {
        _deleteVoiceChannelAsked(serverId, QJsonObject::fromVariantMap(voiceChannel));
    }
    Q_INVOKABLE void friendAction(const QString &action, const QString &username) {
        _friendAction(action, username);
    }
    // A row of the open invite dialog: invites that friend, without waiting.
    Q_INVOKABLE void inviteFriend(const QString &serverId, const QString &username) {
        _inviteToServer(serverId, username);
    }

private:
    // Shows the failure toast of `result` and returns false when the call failed.
    bool succeeded(const ApiResult &result);
    // Awaits a call that changes the server list; on success reloads the list.
    QCoro::Task<> reloadServersAfter(QCoro::Task<ApiResult> call);
    // Asks for a confirmation: true only for a "yes" given while the workspace lasts, so the
    // caller may act on it at once.
    QCoro::Task<bool> confirmed(QString title, QString message);
    // Reloads the messages when the conversation open is this text channel.
    QCoro::Task<> reloadMessagesOf(QString channelId);

    Parts _parts;
    ActionsHost &_host;
    ServiceClient &_service;
};
