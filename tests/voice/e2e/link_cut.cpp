/*
 * Relays TCP connections on loopback to a local service port and can break them all at once. Each
 * accepted client gets a service socket as its child, and signal handlers pass bytes both ways and
 * carry a close or an error from one end to the other. Cutting aborts the clients on record and
 * turns away later ones until the flag is lowered.
 */
#include "link_cut.h"

#include <QHostAddress>

LinkCut::LinkCut(quint16 servicePort, QObject *parent)
    : QObject(parent), _servicePort(servicePort) {
    connect(&_server, &QTcpServer::newConnection, this, &LinkCut::accept);
    // Port 0 lets the system pick a free port, which url() reads back from the server.
    _server.listen(QHostAddress::LocalHost, 0);
}

QUrl LinkCut::url() const {
    if (!_server.isListening())
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()));
}

void LinkCut::cut() {
    // Raised before the sockets are aborted, so a connection accepted from here on is refused.
    _cut = true;
    const QList<QPointer<QAbstractSocket>> clients = std::exchange(_clients, {});
    for (const QPointer<QAbstractSocket> &client : clients) {
        if (!client)
            continue;
        for (QTcpSocket *service : client->findChildren<QTcpSocket *>())
            service->abort();
        client->abort();
        client->deleteLater();
    }
}

void LinkCut::accept() {
    while (QTcpSocket *client = _server.nextPendingConnection()) {
        if (_cut) {
            client->abort();
            client->deleteLater();
            continue;
        }
        auto *service = new QTcpSocket(client);
        // As plain sockets: a socket being destroyed still signals its disconnection.
        const QPointer<QAbstractSocket> clientEnd(client);
        const QPointer<QAbstractSocket> serviceEnd(service);
        const auto relay = [](QAbstractSocket *from, QAbstractSocket *to) {
            to->write(from->readAll());
        };
        // The client's bytes wait in its socket until the service's end is connected.
        connect(service, &QTcpSocket::connected, client, [=] {
            // Bytes that came before the service connected have already raised readyRead, so they
            // are passed on here; otherwise they would wait until the client sent more.
            relay(clientEnd, serviceEnd);
            connect(clientEnd, &QTcpSocket::readyRead, serviceEnd,
                    [=] { relay(clientEnd, serviceEnd); });
        });
        connect(service, &QTcpSocket::readyRead, client, [=] { relay(serviceEnd, clientEnd); });
        // Either end closing closes the other.
        connect(service, &QTcpSocket::disconnected, client, [=] {
            // disconnectFromHost() still sends what is already written, where abort() would drop
            // it.
            if (clientEnd)
                clientEnd->disconnectFromHost();
        });
        // A service end that could not connect, or broke, breaks the client's end too.
        connect(service, &QTcpSocket::errorOccurred, client, [=](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError && clientEnd)
                clientEnd->abort();
        });
        connect(client, &QTcpSocket::disconnected, client, [=] {
            if (serviceEnd)
                serviceEnd->disconnectFromHost();
            if (clientEnd)
                clientEnd->deleteLater();
        });
        _clients << clientEnd;
        service->connectToHost(QHostAddress::LocalHost, _servicePort);
    }
}
