/*
 * Turns the socket's signals into one lost flag and decides what a halt leads to. watch() swaps
 * the socket and starts from a clean state, onConnected() tells a first connection from a return,
 * and checkSession() asks the service about the session, then either reports a refusal or
 * reconnects.
 */
#include "workspace/connection_watch.h"

#include "session/realtime/socket_io_client.h"
#include "session/service_client.h"

ConnectionWatch::ConnectionWatch(ServiceClient &service, QObject *parent)
    : QObject(parent), _service(service) {
}

void ConnectionWatch::watch(SocketIoClient *socket) {
    if (_socket)
        QObject::disconnect(_socket, nullptr, this, nullptr);
    _socket = socket;
    _wasConnected = false;
    setLost(false);
    if (!socket)
        return;
    connect(socket, &SocketIoClient::connected, this, &ConnectionWatch::onConnected);
    connect(socket, &SocketIoClient::disconnected, this, [this] { setLost(true); });
    connect(socket, &SocketIoClient::reconnecting, this, [this] { setLost(_wasConnected); });
    connect(socket, &SocketIoClient::halted, this, [this] {
        setLost(_wasConnected);
        checkSession();
    });
}

void ConnectionWatch::setLost(bool lost) {
    if (_lost == lost)
        return;
    _lost = lost;
    emit lostChanged();
}

void ConnectionWatch::onConnected() {
    setLost(false);
    // Reads the old value while setting the new: false on a socket's first connection, so nothing
    // is caught up, true on later ones.
    const bool again = std::exchange(_wasConnected, true);
    if (again && _socket && !_socket->isRecovered())
        emit catchUpNeeded();
}

QCoro::Task<> ConnectionWatch::checkSession() {
    // A second halt during a check needs no request of its own: the answer under way settles both.
    if (_checking)
        co_return;
    _checking = true;
    QPointer<ConnectionWatch> self(this);
    const HttpReply reply = co_await _service.checkSession();
    if (!self)
        co_return;
    _checking = false;
    if (reply.reached && reply.status == 401) {
        emit sessionRefused();
        co_return;
    }
    // The token holds (or the service cannot say now): the refusal was of the moment.
    if (_socket)
        _socket->reconnect();
}
