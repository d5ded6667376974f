#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

// A Socket.IO server of our own on loopback whose behaviour each test scripts: whether it opens
// the Engine.IO session, its heartbeat figures, how it answers CONNECT. It records every text
// frame each connection receives.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    enum class ConnectReply { Accept, Refuse, Silent };
    struct Script {
        bool open = true;
        int pingIntervalMs = 25000;
        int pingTimeoutMs = 20000;
        ConnectReply connectReply = ConnectReply::Accept;
        QString openFrame; // sent in place of the regular open packet when not empty
    };

    explicit ScriptedServer(QObject *parent = nullptr);
    ~ScriptedServer() override;

    bool listen(quint16 port = 0);
    void close(); // stops listening and drops every connection
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;

    Script script; // applies to connections made from now on

    int connectionCount() const { return int(m_connections.size()); }
    QStringList received(int connection) const;
    QUrl requestUrl(int connection) const;
    QNetworkRequest request(int connection) const;
    bool isOpen(int connection) const;
    void send(int connection, const QString &frame);
    void sendBinary(int connection, const QByteArray &frame);
    void abort(int connection);
    void closeGracefully(int connection);

signals:
    void frameReceived(int connection, const QString &frame);

private:
    struct Connection {
        QPointer<QWebSocket> socket;
        QUrl url;
        QNetworkRequest request;
        QStringList frames;
    };
    void onNewConnection();

    QWebSocketServer m_server;
    quint16 m_port = 0;
    QList<std::shared_ptr<Connection>> m_connections;
};
