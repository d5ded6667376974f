#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>
#include <functional>

// A scripted HTTP/1.1 server on loopback that records every request it receives exactly
// as it arrived (method, raw path, headers, body) and answers each with the next scripted
// reply, or with 404 when the script has run out. A reply can be held back until released,
// and the server says when it has handed each reply to its connection.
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
        bool held = false; // sent only by releaseHeld()
    };

    explicit StubHttpServer(QObject *parent = nullptr);
    QUrl url() const;
    void enqueue(Reply reply) { m_script.append(std::move(reply)); }
    void enqueue(int status, QByteArray body, QByteArray contentType = "application/json") {
        enqueue(Reply{status, std::move(body), std::move(contentType), false});
    }
    // Sends the replies held so far, in the order their requests came.
    void releaseHeld();
    QList<Request> requests;
    // False: "GET /version" is answered 404 unrecorded, outside the script.
    bool scriptsVersion = false;
    int repliesSent = 0; // REST replies written to their connection

signals:
    void requestReceived();
    void replySent();

private:
    void onConnection();
    void serve(QTcpSocket *socket);
    QList<Reply> m_script;
    QList<std::function<void()>> m_held;
    QTcpServer m_server;
};
