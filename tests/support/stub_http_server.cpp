/*
 * Cuts the bytes arriving on loopback connections into HTTP requests, records them and answers
 * from a script. Replies are taken in the order requests are parsed, so a test queues them before
 * its client asks. A reply is either written at once or parked as a closure in m_held until
 * released. It all runs from socket signals, so the owning thread's event loop must be turning.
 */
#include "stub_http_server.h"

#include <QPointer>
#include <QTcpSocket>

StubHttpServer::StubHttpServer(QObject *parent) : QObject(parent) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &StubHttpServer::onConnection);
}

QUrl StubHttpServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void StubHttpServer::onConnection() {
    // One newConnection signal may stand for several waiting sockets.
    while (auto *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void StubHttpServer::serve(QTcpSocket *socket) {
    // Requests on one connection are served one at a time; the buffer holds what has
    // arrived of the next one.
    auto buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const auto lines = buffer.left(headerEnd).split('\n');
        Request request;
        const auto first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        request.hasBody = request.headers.contains("content-length");
        const int length = request.headers.value("content-length", "0").toInt();
        // With headers ending at 100 and a length of 20, 124 bytes are needed. Until then the
        // request stays whole in the buffer and is parsed again on the next read.
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // A realtime connection attempt is no REST request: it is refused without being
        // recorded and without taking a scripted reply. So is the workspace's update check at
        // start-up, unless a test scripts the version reply itself.
        const bool outsideScript = request.path.startsWith("/socket.io") ||
                                   (!scriptsVersion && request.path == "/version");
        if (!outsideScript)
            requests.append(request);

        const Reply reply = outsideScript || m_script.isEmpty()
                                ? Reply{404, "", "text/plain", false}
                                : m_script.takeFirst();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "Connection: keep-alive\r\n\r\n";
        out += reply.body;
        QPointer<QTcpSocket> guard(socket);
        // A 5-byte body loses 3 bytes and keeps 2, while Content-Length still says 5, so the
        // client can tell it is incomplete.
        if (reply.cut)
            out.chop(reply.body.size() - reply.body.size() / 2);
        // Captures copies because a held reply runs after this call has returned. If the socket is
        // gone by then, nothing is counted or signalled.
        auto send = [this, guard, out, outsideScript, cut = reply.cut] {
            if (!guard)
                return;
            guard->write(out);
            if (cut)
                guard->disconnectFromHost();
            if (!outsideScript) {
                ++repliesSent;
                emit replySent();
            }
        };
        if (reply.held)
            m_held.append(send);
        else
            send();
        // Emitted after a held reply is stored, so a slot can release it right away.
        if (!outsideScript)
            emit requestReceived();
    }
    socket->setProperty("buffer", buffer);
}

void StubHttpServer::releaseHeld(qsizetype index) {
    // Removed before it is sent; the later replies move down one index.
    if (index >= 0 && index < m_held.size())
        m_held.takeAt(index)();
}

void StubHttpServer::releaseHeld() {
    // Emptying the list first means a reply held while these are being sent waits for the next
    // release.
    const auto held = std::exchange(m_held, {});
    for (const auto &send : held)
        send();
}
