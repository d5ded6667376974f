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
// all together or one by one in any order, or cut off half-way, and the server says when it
// has handed each reply to its connection.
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
        // The connection closes after the status line, the headers and half the body, as a
        // service or a network that goes away in the middle of a reply.
        bool cut = false;
    };

    explicit StubHttpServer(QObject *parent = nullptr);
    QUrl url() const;
    void enqueue(Reply reply) { m_script.append(std::move(reply)); }
    void enqueue(int status, QByteArray body, QByteArray contentType = "application/json") {
        enqueue(Reply{status, std::move(body), std::move(contentType), false});
    }
    // Sends the replies held so far, in the order their requests came.
    void releaseHeld();
    // The replies held and not sent yet.
    qsizetype heldCount() const { return m_held.size(); }
    // Sends the one at `index` among those (0: the one of the earliest request).
    void releaseHeld(qsizetype index);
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
