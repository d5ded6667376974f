#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ServiceClient;
class SocketIoClient;

// Watches the workspace's realtime connection: whether it is lost (the banner shows then),
// whether it came back without the events it missed (the lists are reloaded then), and what
// follows a refusal or an end by the service: the token is checked over REST; the session
// ends when the service no longer takes it, and the connection tries again otherwise.
class ConnectionWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    // The connection was up once and is not up now. Until it first comes up there is
    // nothing to say: the first attempt is still under way, or the session is being checked.
    Q_PROPERTY(bool lost READ lost NOTIFY lostChanged)
public:
    ConnectionWatch(ServiceClient &service, QObject *parent);

    void watch(SocketIoClient *socket);
    bool lost() const { return _lost; }

signals:
    void lostChanged();
    // The connection is back in a new session: what it missed meanwhile is not replayed.
    void catchUpNeeded();
    // The service no longer takes the session's token.
    void sessionRefused();

private:
    void setLost(bool lost);
    void onConnected();
    QCoro::Task<> checkSession();

    ServiceClient &_service;
    QPointer<SocketIoClient> _socket;
    bool _lost = false;
    bool _wasConnected = false;
    bool _checking = false;
};
