#pragma once

#include "workspace/friend_list_model.h"
#include "workspace/list_reload.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ServiceClient;

// The user's friends with their presence, and the friend requests received and sent.
class FriendsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(FriendListModel *list READ list CONSTANT)
    Q_PROPERTY(QStringList incoming READ incoming NOTIFY friendsChanged)
    Q_PROPERTY(QStringList outgoing READ outgoing NOTIFY friendsChanged)
    Q_PROPERTY(int onlineCount READ onlineCount NOTIFY onlineCountChanged)
public:
    FriendsState(ServiceClient &service, QObject *parent);

    FriendListModel *list() { return &_friends; }
    const QJsonArray &records() const { return _friends.records(); }
    QStringList incoming() const { return _incoming; }
    QStringList outgoing() const { return _outgoing; }
    int onlineCount() const { return _friends.onlineCount(); }

    QCoro::Task<> _loadFriends();
    // A "friend_list_updated" notice: a load, or one more after the one running.
    void onFriendListUpdated() { _reload.notice(); }
    // An "online_users" event: the names of the users online.
    void onOnlineUsers(const QJsonValue &payload);

signals:
    // A friends reply was applied (friends, incoming and outgoing requests).
    void friendsChanged();
    void onlineCountChanged();

private:
    QCoro::Task<> fetchFriends();

    ServiceClient &_service;
    FriendListModel _friends;
    QStringList _incoming;
    QStringList _outgoing;
    // Numbers the reloads: only the reply of the newest one is applied, so an older reply
    // that arrives late cannot undo a newer list.
    quint64 _reloads = 0;
    ListReload _reload{[this] { return fetchFriends(); }};
};
