#include "hostile_service.h"

#include "hostile_worker.h"

#include <QThread>

namespace {
// How far the service writes ahead of what the client has taken off the connection.
constexpr qint64 writeAheadBytes = 256 * 1024;

QByteArray head(int status, const QByteArray &fields) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Hostile\r\n" + fields + "\r\n";
}

// One chunk of an endless array of server records.
QByteArray endlessChunk(bool first) {
    const QByteArray record = R"({"id":1,"name":"sunucu","channels":[],"voiceChannels":[]},)";
    QByteArray chunk = first ? "[" : "";
    while (chunk.size() < 64 * 1024)
        chunk += record;
    return QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
}
} // namespace

HostileService::HostileService(Options options)
    : _figures(std::make_unique<Figures>()), _thread(std::make_unique<QThread>()) {
    _worker = new HostileWorker(options, *_figures);
    _worker->moveToThread(_thread.get());
    _thread->start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        _worker, [&] { port = _worker->listen(); }, Qt::BlockingQueuedConnection);
    _url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

HostileService::~HostileService() {
    QMetaObject::invokeMethod(
        _worker, [this] { delete _worker; }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
}

void HostileService::setRoute(const QByteArray &path, Route route) {
    QMetaObject::invokeMethod(
        _worker, [&] { _worker->setRoute(path, route); }, Qt::BlockingQueuedConnection);
}

void HostileService::releaseHeld() {
    QMetaObject::invokeMethod(
        _worker, [w = _worker] { w->releaseHeld(); }, Qt::QueuedConnection);
}

void HostileService::sendEvent(const QString &event, const QJsonValue &payload) {
    QMetaObject::invokeMethod(
        _worker,
        [w = _worker, event, payload] {
            if (HostileSession *s = w->session())
                s->sendEvent(event, payload);
        },
        Qt::QueuedConnection);
}

void HostileService::flood(const QStringList &events, int count, int perBatch) {
    QMetaObject::invokeMethod(
        _worker,
        [w = _worker, events, count, perBatch] {
            if (HostileSession *s = w->session())
                s->flood(events, count, perBatch);
        },
        Qt::QueuedConnection);
}

void HostileService::sendOversized(qint64 declaredBytes, bool fragmented) {
    QMetaObject::invokeMethod(
        _worker,
        [w = _worker, declaredBytes, fragmented] {
            if (HostileSession *s = w->session())
                s->sendOversized(declaredBytes, fragmented);
        },
        Qt::QueuedConnection);
}

void HostileService::ping() {
    QMetaObject::invokeMethod(
        _worker,
        [w = _worker] {
            if (HostileSession *s = w->session())
                s->ping();
        },
        Qt::QueuedConnection);
}

void HostileService::resetPongFigures() {
    _figures->pings = 0;
    _figures->pongs = 0;
    _figures->pingsUnanswered = 0;
    _figures->slowestPongMs = 0;
}

HostileWorker::HostileWorker(HostileService::Options options, HostileService::Figures &figures)
    : _options(options), _figures(figures), _server(this) {
    connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection())
            onConnection(socket);
    });
}

quint16 HostileWorker::listen() {
    _server.listen(QHostAddress::LocalHost, 0);
    return _server.serverPort();
}

HostileSession *HostileWorker::session() const {
    for (auto it = _sessions.crbegin(); it != _sessions.crend(); ++it)
        if (*it && (*it)->connectedSession())
            return *it;
    return nullptr;
}

void HostileWorker::releaseHeld() {
    for (const auto &send : std::exchange(_held, {}))
        send();
}

void HostileWorker::onConnection(QTcpSocket *socket) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void HostileWorker::serve(QTcpSocket *socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = buffer.first(end).split('\n');
        qsizetype length = 0;
        QByteArray key;
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.first(qMax<qsizetype>(colon, 0)).trimmed().toLower();
            if (name == "content-length")
                length = line.sliced(colon + 1).trimmed().toLongLong();
            else if (name == "sec-websocket-key")
                key = line.sliced(colon + 1).trimmed();
        }
        if (buffer.size() < end + 4 + length)
            break;
        const QByteArray target = lines.value(0).split(' ').value(1);
        const QByteArray path =
            target.first(target.contains('?') ? target.indexOf('?') : target.size());
        buffer.remove(0, end + 4 + length);
        if (path == "/socket.io/") {
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            auto *session = new HostileSession(socket, key, _options, _figures, this);
            _sessions.append(session);
            if (!buffer.isEmpty())
                session->receive(buffer);
            return;
        }
        ++_figures.requests;
        if (path == "/friends")
            ++_figures.friendsRequests;
        if (path == "/servers")
            ++_figures.serversRequests;
        answer(socket, path);
    }
    socket->setProperty("buffer", buffer);
}

void HostileWorker::answer(QTcpSocket *socket, const QByteArray &path) {
    const auto route = _routes.constFind(path);
    if (route == _routes.cend()) {
        socket->write(head(404, "Content-Type: application/json\r\nContent-Length: 2\r\n") + "{}");
        return;
    }
    if (route->body != HostileService::Body::Json) {
        stream(socket, route->body);
        return;
    }
    const QByteArray reply =
        head(route->status, "Content-Type: application/json\r\nContent-Length: " +
                                QByteArray::number(route->json.size()) + "\r\n") +
        route->json;
    QPointer<QTcpSocket> guard(socket);
    const auto send = [guard, reply] {
        if (guard)
            guard->write(reply);
    };
    if (route->held)
        _held.append(send);
    else if (route->delayMs > 0)
        QTimer::singleShot(route->delayMs, socket, send);
    else
        send();
}

// A reply whose body does not end by itself: it goes on until the client closes the
// connection, which is counted as a cut.
void HostileWorker::stream(QTcpSocket *socket, HostileService::Body body) {
    using Body = HostileService::Body;
    auto *written = new qint64(0);
    connect(socket, &QObject::destroyed, this, [written] { delete written; });
    connect(socket, &QTcpSocket::disconnected, this, [this, written] {
        ++_figures.repliesCutByClient;
        _figures.bytesBeforeCut = *written;
    });
    if (body == Body::Declared) {
        socket->write(head(200, "Content-Type: application/json\r\n"
                                "Content-Length: 1099511627776\r\n"));
    } else if (body == Body::Trickle) {
        socket->write(head(200, "Content-Type: application/json\r\nContent-Length: 1000000\r\n"));
        auto *clock = new QTimer(socket);
        connect(clock, &QTimer::timeout, socket, [socket, written] {
            socket->write(" ");
            ++*written;
        });
        clock->start(100);
    } else {
        socket->write(head(200, "Content-Type: application/json\r\n"
                                "Transfer-Encoding: chunked\r\n"));
        const auto pump = [socket, written] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < writeAheadBytes) {
                const QByteArray chunk = endlessChunk(*written == 0);
                socket->write(chunk);
                *written += chunk.size();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
    }
}
