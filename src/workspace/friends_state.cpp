/*
 * Applies friends replies and presence events to the friend list and the two request lists. Loads
 * and update notices both go through _reload to fetchFriends(), while onOnlineUsers() changes just
 * the online marks.
 */
#include "workspace/friends_state.h"

#include "session/service_client.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>

FriendsState::FriendsState(ServiceClient &service, QObject *parent)
    : QObject(parent), _service(service) {
    connect(&_friends, &FriendListModel::onlineCountChanged, this,
            &FriendsState::onlineCountChanged);
}

QCoro::Task<> FriendsState::_loadFriends() {
    return _reload.run();
}

QCoro::Task<> FriendsState::fetchFriends() {
    QPointer<FriendsState> self(this);
    const quint64 reload = ++_reloads;
    const FetchResult reply = co_await _service.getFriends();
    // With fetches 1 and 2 both out, reply 1 finds _reloads at 2 and is dropped. A failed reply
    // leaves the lists as they were and emits nothing.
    if (!self || reload != _reloads || !reply.ok() || !reply.json.isObject())
        co_return;
    const QJsonObject body = reply.json.object();
    // A field of the wrong shape stops the loader there; what came before it stays applied.
    const auto apply = [&] {
        const auto friends = body.value(QLatin1String("friends"));
        if (!friends.isArray())
            return;
        _friends.setRecords(friends.toArray());
        QStringList lists[2];
        const QLatin1String keys[2] = {QLatin1String("incoming"), QLatin1String("outgoing")};
        // Each list is assigned only once complete: a bad name in "outgoing" leaves the new
        // friends and incoming requests beside the former outgoing ones.
        for (int i = 0; i < 2; ++i) {
            const auto entries = body.value(keys[i]);
            if (!entries.isArray())
                return;
            for (const auto &e : entries.toArray()) {
                const auto name = e.toObject().value(QLatin1String("username"));
                if (!name.isString())
                    return;
                lists[i] << name.toString();
            }
            (i == 0 ? _incoming : _outgoing) = lists[i];
        }
    };
    apply();
    emit friendsChanged();
}

void FriendsState::onOnlineUsers(const QJsonValue &payload) {
    if (!payload.isArray())
        return;
    QSet<QString> online;
    for (const auto &name : payload.toArray()) {
        // One entry that is not text drops the whole event, since a partial set would mark the
        // friends it lacks as offline.
        if (!name.isString())
            return;
        online.insert(name.toString());
    }
    _friends.setOnline(online);
}
