#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QTcpSocket;

namespace realtime {

// A client WebSocket (RFC 6455) for text messages: ws:// over a plain TCP socket, wss:// over
// TLS with the system's certificate checks. No extensions, no subprotocol. Binary messages are
// read and dropped; pings are answered. A protocol fault from the server (a masked or reserved
// frame, a bad handshake, text that is not UTF-8, a message over the size limit) ends the
// connection. Plain ws:// never touches the TLS library.
class WebSocketConnection : public QObject {
    Q_OBJECT
public:
    // The largest message taken, in bytes of UTF-8 (the running total of a fragmented one);
    // a frame that would pass it ends the connection as soon as its length is read, before
    // its payload arrives. The largest events the service sends are far smaller: a message
    // of 4,000 characters is at most 24 KiB even when every one is escaped, an SDP at most
    // 384 KiB (64 Ki characters, escaped), and the online names of 100,000 friends 3.5 MB.
    static constexpr qsizetype maxMessageBytes = 4 * 1024 * 1024;

    explicit WebSocketConnection(QObject *parent = nullptr);

    // Connects and performs the opening handshake; connected() or disconnected() follows.
    void open(const QUrl &url);
    // Sends one text message; dropped unless the connection is open.
    void sendTextMessage(const QString &text);
    // Starts the closing handshake when open, otherwise drops the connection at once.
    void close();
    bool isOpen() const { return _state == State::Open; }
    // Nothing is left to finish: never opened, failed, or closed.
    bool isClosed() const { return _state == State::Closed; }

signals:
    void connected();
    void textMessageReceived(const QString &text);
    // Once, when a connection that open() started ends for any reason.
    void disconnected();

private:
    enum class State { Idle, Connecting, Handshaking, Open, Closing, Closed };

    void onTransportReady();
    void onReadyRead();
    bool readHandshake();
    bool readFrames();
    bool onFrame(quint8 opcode, bool fin, QByteArray payload);
    void sendFrame(quint8 opcode, QByteArrayView payload);
    void sendClose(quint16 code);
    void fail(quint16 code);
    void finish();

    State _state = State::Idle;
    QPointer<QTcpSocket> _socket;
    QUrl _url;
    QByteArray _key;           // Sec-WebSocket-Key of our request
    QByteArray _in;            // received bytes not yet taken
    QByteArray _message;       // fragments of the message being received
    quint8 _messageOpcode = 0; // 0 when no message is in progress
    bool _closeSent = false;
};

// The Sec-WebSocket-Accept value a server must answer to a Sec-WebSocket-Key.
QByteArray webSocketAccept(const QByteArray &key);

} // namespace realtime
