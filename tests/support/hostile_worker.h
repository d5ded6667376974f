#pragma once

// The inside of HostileService: everything here lives on the service's own thread.
#include "hostile_service.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

// One realtime session: the WebSocket of one client connection with Engine.IO and Socket.IO
// on top.
class HostileSession : public QObject {
    Q_OBJECT
public:
    HostileSession(QTcpSocket *socket, const QByteArray &key, HostileService::Options options,
                   HostileService::Figures &figures, QObject *parent);
    ~HostileSession() override;

    // Takes client bytes that followed the handshake.
    void receive(const QByteArray &bytes);
    void sendEvent(const QString &event, const QJsonValue &payload);
    void flood(const QStringList &events, int count, int perBatch);
    void sendOversized(qint64 declaredBytes, bool fragmented);
    void ping();
    bool connectedSession() const { return _connected; }

private:
    void sendText(const QByteArray &payload);
    void onMessage(const QByteArray &text);
    void pumpOversized();
    // The connection ended: counted once, then the session goes.
    void lost();
    void end();

    // As the base class: the socket's destructor still signals its disconnection, when it is
    // no longer a QTcpSocket.
    QPointer<QAbstractSocket> _socket;
    HostileService::Options _options;
    HostileService::Figures &_figures;
    QByteArray _in;
    bool _connected = false;
    bool _lost = false;
    QTimer _pingClock;
    QTimer _pingDeadline;
    QElapsedTimer _pingSent;
    bool _awaitingPong = false;
    QTimer _floodClock;
    // The oversized frame or message being streamed.
    qint64 _oversizedLeft = 0;
    qint64 _fragmentLeft = 0;
    bool _fragmented = false;
    bool _firstFragment = true;
};

class HostileWorker : public QObject {
    Q_OBJECT
public:
    HostileWorker(HostileService::Options options, HostileService::Figures &figures);

    quint16 listen();
    void setRoute(const QByteArray &path, const HostileService::Route &route) {
        _routes.insert(path, route);
    }
    void releaseHeld();
    HostileSession *session() const; // the newest session that is up

private:
    void onConnection(QTcpSocket *socket);
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &path);
    void stream(QTcpSocket *socket, HostileService::Body body);

    HostileService::Options _options;
    HostileService::Figures &_figures;
    QTcpServer _server;
    QHash<QByteArray, HostileService::Route> _routes;
    QList<std::function<void()>> _held;
    QList<QPointer<HostileSession>> _sessions;
};
