#pragma once

#include "reference_service.h"
#include "session/realtime/socket_io_options.h"

#include <QString>
#include <chrono>

// A user made on the reference service for a test, with its session token.
struct ServiceUser {
    QString name;
    QString token;
};

// Users of one reference service, each with a name of its own ("ali1", "veli2", …).
class ServiceUsers {
public:
    explicit ServiceUsers(ReferenceService &service) : _service(service) {}

    ServiceUser make(const QString &prefix) {
        const QString name = QStringLiteral("%1%2").arg(prefix).arg(++_made);
        return {name, _service.createUser(name)};
    }
    // Makes the two friends; false when the service refused the request or the acceptance.
    bool befriend(const ServiceUser &a, const ServiceUser &b) {
        return _service.post("/friends/request", {{"username", b.name}}, a.token) &&
               _service.post("/friends/accept", {{"username", a.name}}, b.token);
    }

private:
    ReferenceService &_service;
    int _made = 0;
};

// A realtime connection that comes back within a fraction of a second after a loss.
inline realtime::SocketIoOptions fastRealtimeOptions() {
    using namespace std::chrono_literals;
    realtime::SocketIoOptions fast;
    fast.reconnectionDelay = 50ms;
    fast.reconnectionDelayMax = 300ms;
    return fast;
}
