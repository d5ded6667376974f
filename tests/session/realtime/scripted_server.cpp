/*
 * Plays the server side of a Socket.IO session on loopback, following a script that a test sets
 * before the client connects. A new socket gets a record in m_connections, and its position there
 * is the index the other methods take. onNewConnection copies the script, installs the handler
 * that records text frames and answers CONNECT, and then sends the open packet. Records outlive
 * their sockets, so frames and request details stay readable and the numbering goes on after
 * close() and another listen().
 */
#include "scripted_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

ScriptedServer::ScriptedServer(QObject *parent)
    : QObject(parent), m_server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode) {
    connect(&m_server, &QWebSocketServer::newConnection, this, &ScriptedServer::onNewConnection);
}

ScriptedServer::~ScriptedServer() {
    close();
}

bool ScriptedServer::listen(quint16 port) {
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    // Port 0 lets the system pick a free port, so the real number is read back here. A test can
    // pass it to listen() later to return at the same address.
    m_port = m_server.serverPort();
    return true;
}

void ScriptedServer::close() {
    m_server.close();
    // Closing the listener does not drop sockets already handed out, so they are aborted one by
    // one. The disconnected signal only schedules their deletion, which leaves this list unchanged
    // during the loop.
    for (const auto &c : std::as_const(m_connections))
        if (c->socket)
            c->socket->abort();
}

QUrl ScriptedServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QStringList ScriptedServer::received(int connection) const {
    // value() gives a null pointer for an index out of range, so a test can poll a connection that
    // has not been made yet and simply gets an empty list.
    return m_connections.value(connection) ? m_connections.value(connection)->frames
                                           : QStringList();
}

QUrl ScriptedServer::requestUrl(int connection) const {
    return m_connections.value(connection) ? m_connections.value(connection)->url : QUrl();
}

QNetworkRequest ScriptedServer::request(int connection) const {
    return m_connections.value(connection) ? m_connections.value(connection)->request
                                           : QNetworkRequest();
}

bool ScriptedServer::isOpen(int connection) const {
    const auto c = m_connections.value(connection);
    return c && c->socket && c->socket->state() == QAbstractSocket::ConnectedState;
}

void ScriptedServer::send(int connection, const QString &frame) {
    // The QPointer turns null once the socket is deleted, so sending to a lost connection does
    // nothing.
    if (const auto c = m_connections.value(connection); c && c->socket)
        c->socket->sendTextMessage(frame);
}

void ScriptedServer::sendBinary(int connection, const QByteArray &frame) {
    if (const auto c = m_connections.value(connection); c && c->socket)
        c->socket->sendBinaryMessage(frame);
}

void ScriptedServer::abort(int connection) {
    if (const auto c = m_connections.value(connection); c && c->socket)
        c->socket->abort();
}

void ScriptedServer::closeGracefully(int connection) {
    if (const auto c = m_connections.value(connection); c && c->socket)
        c->socket->close();
}

void ScriptedServer::onNewConnection() {
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        c->url = socket->requestUrl();
        c->request = socket->request();
        const int index = int(m_connections.size());
        m_connections.append(c);
        // The handler keeps this copy, so changing the script during a test affects later
        // connections but not this one.
        const Script current = script;
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, c, index, current](const QString &frame) {
                    c->frames.append(frame);
                    // "40" is an Engine.IO message (4) holding a Socket.IO CONNECT (0). With
                    // Silent neither branch runs, and the test may answer by itself.
                    if (frame.startsWith(u"40")) {
                        if (current.connectReply == ConnectReply::Accept)
                            send(index, QStringLiteral(R"(40{"sid":"n%1"})").arg(index));
                        else if (current.connectReply == ConnectReply::Refuse)
                            send(index, QStringLiteral(R"(44{"message":"refused"})"));
                    }
                    emit frameReceived(index, frame);
                });
        if (current.open && !current.openFrame.isEmpty()) {
            socket->sendTextMessage(current.openFrame);
        } else if (current.open) {
            const QJsonObject open{{"sid", QStringLiteral("s%1").arg(index)},
                                   {"upgrades", QJsonArray()},
                                   {"pingInterval", current.pingIntervalMs},
                                   {"pingTimeout", current.pingTimeoutMs},
                                   {"maxPayload", 1000000}};
            socket->sendTextMessage(
                u'0' + QString::fromUtf8(QJsonDocument(open).toJson(QJsonDocument::Compact)));
        }
    }
}
