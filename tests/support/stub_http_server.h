#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>

// A scripted HTTP/1.1 server on loopback that records every request it receives exactly
// as it arrived (method, raw path, headers, body) and answers each with the next scripted
// reply, or with 404 when the script has run out.
class StubHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;                       // as sent, percent-encoding included
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        bool hasBody = false; // a Content-Length header was sent
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
    };

    explicit StubHttpServer(QObject *parent = nullptr);
    QUrl url() const;
    void enqueue(Reply reply) { m_script.append(std::move(reply)); }
    void enqueue(int status, QByteArray body, QByteArray contentType = "application/json") {
        enqueue(Reply{status, std::move(body), std::move(contentType), 0});
    }
    QList<Request> requests;

signals:
    void requestReceived();

private:
    void onConnection();
    void serve(QTcpSocket *socket);
    QList<Reply> m_script;
    QTcpServer m_server;
};
