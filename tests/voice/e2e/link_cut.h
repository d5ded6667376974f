#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A TCP relay on loopback between one member's client and the service, whose link can be
// cut: every relayed connection ends at once on both sides, and new ones are refused until
// the link is restored. One member drops off the network while the service and everyone
// else go on, which a real service on one machine cannot show.
class LinkCut : public QObject {
    Q_OBJECT
public:
    explicit LinkCut(quint16 servicePort, QObject *parent = nullptr);

    // The service's address through the relay; invalid when it could not listen.
    QUrl url() const;
    void cut();
    void restore() { _cut = false; }

private:
    void accept();

    QTcpServer _server;
    quint16 _servicePort;
    bool _cut = false;
    // Both ends of every relayed connection; the service's end is a child of the client's.
    QList<QPointer<QAbstractSocket>> _clients;
};
