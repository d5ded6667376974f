#pragma once

#include "hostile_service.h"
#include "memory_storage.h"
#include "workspace/home_screen_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>

// The workspace of "ali" booted against a hostile service that behaves until told otherwise:
// one friend ("veli", offline), one server ("1") with the text channel "10", an empty history,
// no release. The realtime connection comes back quickly after a loss.
struct HostileWorkspace {
    HostileService service;
    MemoryStorage storage;
    std::unique_ptr<HomeScreenState> state;

    static QByteArray json(const QJsonValue &v) {
        return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    }
    static QByteArray friendsOf(const QStringList &names) {
        QJsonArray friends;
        for (const QString &name : names)
            friends.append(QJsonObject{{"username", name}, {"online", false}});
        return json(QJsonObject{{"friends", friends}, {"incoming", {}}, {"outgoing", {}}});
    }
    static QByteArray serversNamed(const QString &name) {
        return json(QJsonArray{
            QJsonObject{{"id", 1},
                        {"name", name},
                        {"ownerUsername", "ali"},
                        {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}}}},
                        {"voiceChannels", QJsonArray{}}}});
    }

    explicit HostileWorkspace(HostileService::Options options = {}) : service(options) {
        service.setRoute("/settings", {});
        service.setRoute("/friends", {HostileService::Body::Json, friendsOf({"veli"})});
        service.setRoute("/servers", {HostileService::Body::Json, serversNamed("Tavri")});
        service.setRoute("/channels/ch:10/messages", {HostileService::Body::Json, "[]"});
        storage.values = {{"token", "tok"}, {"username", "ali"}, {"isAdmin", "false"}};
    }

    // Boots the workspace and waits until its realtime session is up.
    bool boot() {
        using namespace std::chrono_literals;
        state = std::make_unique<HomeScreenState>();
        state->setStorage(&storage);
        state->setServiceUrl(service.url());
        realtime::SocketIoOptions fast;
        fast.reconnectionDelay = 50ms;
        fast.reconnectionDelayMax = 300ms;
        state->setRealtimeOptions(fast);
        state->start();
        return QTest::qWaitFor([&] { return state->connected() && service.figures().sessionUp(); },
                               15000);
    }

    // Every event the service sent before this has been handled: the presence it sends last
    // marks the first friend online, then offline again.
    bool realtimeBarrier() {
        auto *friends = state->friends();
        const QString name = firstFriend();
        if (name.isEmpty() || friends->onlineCount() != 0)
            return false;
        service.sendEvent("online_users", QJsonArray{name});
        if (!QTest::qWaitFor([&] { return friends->onlineCount() == 1; }, 15000))
            return false;
        service.sendEvent("online_users", QJsonArray{});
        return QTest::qWaitFor([&] { return friends->onlineCount() == 0; }, 15000);
    }

    QString firstFriend() const {
        const QJsonArray &records = state->friends()->records();
        return records.isEmpty() ? QString()
                                 : records.first().toObject().value("username").toString();
    }
    QString firstServerName() const {
        const QJsonArray &records = state->servers()->records();
        return records.isEmpty() ? QString() : records.first().toObject().value("name").toString();
    }
};
