/*
 * Client end of a WebSocket over TCP or TLS, driven by socket signals. Once the transport is up it
 * sends an HTTP upgrade request; received bytes collect in _in, where first the response head and
 * then whole frames are cut off, and complete text messages are emitted. The state moves from Idle
 * through Connecting, Handshaking and Open to Closing and Closed, and failures can skip steps. All
 * endings meet in finish(), which reports disconnected() once. Receivers of the signals may delete
 * the object, so code that continues after an emit checks a QPointer first.
 */
#include "session/realtime/web_socket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QtEndian>
#include <QtNetwork/qtnetwork-config.h>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif
#include <array>

namespace realtime {

namespace {
// Bit 0x8 marks the control frames (Close, Ping, Pong); readFrames() tests that bit rather than
// listing them.
enum Opcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};
enum CloseCode : quint16 {
    Normal = 1000,
    ProtocolError = 1002,
    InvalidData = 1007,
    TooBig = 1009,
};
// A response head longer than this is not a WebSocket handshake.
constexpr qsizetype maxHandshakeBytes = 16 * 1024;

// The value of one header in a response head, trimmed; empty when absent.
QByteArray headerValue(const QList<QByteArray> &lines, QByteArrayView name) {
    // The first matching line wins. Lines were split at '\n' only, so trimming also removes the
    // '\r' left at the end of each value.
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed();
    }
    return {};
}

// Matches one whole item of a comma-separated list, because a Connection header may hold several,
// as in "keep-alive, Upgrade".
bool hasToken(const QByteArray &list, QByteArrayView token) {
    for (const QByteArray &item : list.split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

// Hashes the key as its base64 text, exactly as sent in the request, not the 16 bytes it encodes.
QByteArray webSocketAccept(const QByteArray &key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

WebSocketConnection::WebSocketConnection(QObject *parent) : QObject(parent) {
}

// Works once per object: finish() leaves the state at Closed, never Idle, so a later call does
// nothing and a reconnect needs a new object.
void WebSocketConnection::open(const QUrl &url) {
    if (_state != State::Idle)
        return;
    _url = url;
    _state = State::Connecting;
    const bool secure = url.scheme() == u"wss";
#if QT_CONFIG(ssl)
    const bool supported = secure || url.scheme() == u"ws";
#else
    const bool supported = !secure && url.scheme() == u"ws";
#endif
    if (!supported) {
        // Reported from the event loop, as a failed connection would be.
        QMetaObject::invokeMethod(this, &WebSocketConnection::finish, Qt::QueuedConnection);
        return;
    }
    // Sixteen random bytes make the key. It is kept in _key because readHandshake() derives the
    // expected accept value from it.
    std::array<quint32, 4> nonce;
    QRandomGenerator::system()->fillRange(nonce.data(), nonce.size());
    _key = QByteArray(reinterpret_cast<const char *>(nonce.data()), sizeof nonce).toBase64();

    // The handshake starts once the transport is up: connected, or encrypted over TLS.
#if QT_CONFIG(ssl)
    QSslSocket *tls = secure ? new QSslSocket(this) : nullptr;
    _socket = tls ? tls : new QTcpSocket(this);
    if (tls)
        connect(tls, &QSslSocket::encrypted, this, &WebSocketConnection::onTransportReady);
#else
    _socket = new QTcpSocket(this);
#endif
    // A TLS socket also emits connected(), but before encryption is in place. Hooking it up only
    // for plain sockets keeps the request from being written too early.
    if (!secure)
        connect(_socket, &QTcpSocket::connected, this, &WebSocketConnection::onTransportReady);
    connect(_socket, &QTcpSocket::readyRead, this, &WebSocketConnection::onReadyRead);
    // A lost connection may raise both signals. The first one ends in finish(), which cuts the
    // socket's connections to this object, so the second is not handled.
    connect(_socket, &QTcpSocket::disconnected, this, &WebSocketConnection::finish);
    connect(_socket, &QTcpSocket::errorOccurred, this, &WebSocketConnection::finish);
#if QT_CONFIG(ssl)
    if (tls) {
        tls->connectToHostEncrypted(url.host(), quint16(url.port(443)));
        return;
    }
#endif
    _socket->connectToHost(url.host(), quint16(url.port(80)));
}

void WebSocketConnection::onTransportReady() {
    if (_state != State::Connecting)
        return;
    _state = State::Handshaking;
    // An HTTP request target may not be empty, so a URL without a path asks for "/". The fully
    // encoded form is plain ASCII, which toLatin1() keeps intact.
    QByteArray target = _url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (_url.hasQuery())
        target += '?' + _url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray request =
        "GET " + target + " HTTP/1.1\r\nHost: " +
        _url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + _key +
        "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    _socket->write(request);
}

void WebSocketConnection::onReadyRead() {
    if (!_socket)
        return;
    _in += _socket->readAll();
    // The head and the first frames may arrive in one read. When the handshake succeeds, control
    // falls through to readFrames() for the bytes left in _in; no further readyRead would announce
    // them.
    if (_state == State::Handshaking && !readHandshake())
        return;
    // Reading goes on while Closing, so that the server's answering close frame is still seen.
    if (_state == State::Open || _state == State::Closing)
        readFrames();
}

bool WebSocketConnection::readHandshake() {
    const qsizetype end = _in.indexOf("\r\n\r\n");
    // The limit applies whether or not the blank line has come, so a server that never ends its
    // head cannot make _in grow without bound.
    if ((end < 0 ? _in.size() : end) > maxHandshakeBytes) {
        fail(ProtocolError);
        return false;
    }
    if (end < 0)
        return false;
    const QList<QByteArray> lines = _in.first(end).split('\n');
    // Removes the head and its four-byte terminator; anything behind it already belongs to the
    // frame stream.
    _in.remove(0, end + 4);
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    const bool accepted =
        status.size() >= 2 && status[0].startsWith("HTTP/1.") && status[1] == "101" &&
        headerValue(lines, "upgrade").compare("websocket", Qt::CaseInsensitive) == 0 &&
        hasToken(headerValue(lines, "connection"), "upgrade") &&
        headerValue(lines, "sec-websocket-accept") == webSocketAccept(_key) &&
        // We asked for no extension and no subprotocol, so none may be in force.
        headerValue(lines, "sec-websocket-extensions").isEmpty() &&
        headerValue(lines, "sec-websocket-protocol").isEmpty();
    if (!accepted) {
        fail(ProtocolError);
        return false;
    }
    // Open is set before the signal so that a receiver can send at once. The receiver may also
    // close or delete this object, and the result then tells onReadyRead() to stop.
    _state = State::Open;
    const QPointer<WebSocketConnection> self(this);
    emit connected();
    return self && _state == State::Open;
}

// Handles every complete frame in _in and leaves a partial one for the next read. The offset `at`
// moves past the handled frames, and their bytes are removed together at the end rather than frame
// by frame.
bool WebSocketConnection::readFrames() {
    qsizetype at = 0;
    const QPointer<WebSocketConnection> self(this);
    while (self && _socket && _in.size() - at >= 2) {
        const auto *p = reinterpret_cast<const uchar *>(_in.constData()) + at;
        const qsizetype available = _in.size() - at;
        const bool fin = p[0] & 0x80;
        const quint8 opcode = p[0] & 0x0F;
        // Server frames are never masked, and no extension gave the reserved bits a meaning.
        if ((p[0] & 0x70) || (p[1] & 0x80)) {
            fail(ProtocolError);
            return false;
        }
        // Values up to 125 are the length itself; 126 and 127 announce a 16-bit or 64-bit
        // big-endian length. With 126 followed by the bytes 0x01 0x00 the length is 256 and the
        // header takes 4 bytes.
        quint64 length = p[1] & 0x7F;
        qsizetype head = 2;
        if (length == 126) {
            if (available < 4)
                break;
            length = qFromBigEndian<quint16>(p + 2);
            head = 4;
        } else if (length == 127) {
            if (available < 10)
                break;
            length = qFromBigEndian<quint64>(p + 2);
            head = 10;
        }
        if ((opcode & 0x8) && (!fin || length > 125)) {
            fail(ProtocolError);
            return false;
        }
        // Checked from the header alone, before the payload is waited for, and counted together
        // with earlier fragments. This keeps _message within maxMessageBytes, so the subtraction
        // stays non-negative and the later casts to qsizetype fit.
        if (length > quint64(maxMessageBytes - _message.size())) {
            fail(TooBig);
            return false;
        }
        if (quint64(available - head) < length)
            break;
        QByteArray payload = _in.sliced(at + head, qsizetype(length));
        at += head + qsizetype(length);
        // The frame may have led to the deletion of this object, so members are touched afterwards
        // only if `self` still holds.
        if (!onFrame(opcode, fin, std::move(payload))) {
            if (self)
                _in.clear(); // closed or failed: nothing more is read
            return false;
        }
    }
    if (self && at > 0)
        _in.remove(0, at);
    return bool(self);
}

// Returns false when reading must stop: after a failure, a close frame or deletion by a receiver.
// _messageOpcode is the type of the unfinished message, 0 between messages; control frames leave
// it alone, so they may arrive between fragments.
bool WebSocketConnection::onFrame(quint8 opcode, bool fin, QByteArray payload) {
    switch (opcode) {
    case Continuation:
    case Text:
    case Binary:
        // A continuation needs a message to continue; a new message needs the last one done.
        if ((opcode == Continuation) != (_messageOpcode != 0)) {
            fail(ProtocolError);
            return false;
        }
        if (opcode != Continuation)
            _messageOpcode = opcode;
        // Binary payloads are dropped on arrival; only their opcode is tracked, so that their
        // continuations are still recognised.
        if (_messageOpcode == Text)
            _message += payload;
        if (!fin)
            return true;
        // Resetting the opcode lets the next message begin. Text completed while Closing is
        // discarded. Decoding waits for the whole message because a UTF-8 character may be split
        // across fragments, and the stateless decoder reports a sequence cut off at the end as an
        // error.
        if (std::exchange(_messageOpcode, 0) == Text && _state == State::Open) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8(std::exchange(_message, {}));
            if (utf8.hasError()) {
                fail(InvalidData);
                return false;
            }
            const QPointer<WebSocketConnection> self(this);
            emit textMessageReceived(text);
            return bool(self); // a receiver may have deleted us
        }
        _message.clear();
        return true;
    case Ping:
        sendFrame(Pong, payload);
        return true;
    case Pong:
        return true;
    case Close: {
        const quint16 code =
            payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : quint16(Normal);
        // Answers a close begun by the server with its own code, or 1000 if it gave none. If
        // close() has already sent a frame, this one is the reply and needs no answer.
        if (!_closeSent)
            sendClose(code);
        // Set before the disconnect, which may emit disconnected() at once and run finish();
        // setting it afterwards could overwrite Closed.
        _state = State::Closing;
        // The server closes the TCP connection now; our end follows it.
        _socket->disconnectFromHost();
        return false;
    }
    default:
        fail(ProtocolError);
        return false;
    }
}

// Text sent in any state but Open is dropped without notice; nothing is queued here.
void WebSocketConnection::sendTextMessage(const QString &text) {
    if (_state == State::Open)
        sendFrame(Text, text.toUtf8());
}

void WebSocketConnection::sendFrame(quint8 opcode, QByteArrayView payload) {
    if (!_socket)
        return;
    const qsizetype n = payload.size();
    QByteArray frame;
    // The longest header takes 14 bytes: 2 fixed, 8 of extended length and 4 of mask.
    frame.reserve(n + 14);
    frame.append(char(0x80 | opcode));
    // The high bit of the second byte marks the frame as masked. A length of 5 gives 0x85; 300
    // gives 0xFE followed by 0x01 0x2C.
    if (n < 126) {
        frame.append(char(0x80 | n));
    } else if (n <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        const quint16 length = qToBigEndian(quint16(n));
        frame.append(reinterpret_cast<const char *>(&length), sizeof length);
    } else {
        frame.append(char(0x80 | 127));
        const quint64 length = qToBigEndian(quint64(n));
        frame.append(reinterpret_cast<const char *>(&length), sizeof length);
    }
    // Client frames are masked with a fresh key each (RFC 6455, 5.3).
    const quint32 mask = QRandomGenerator::system()->generate();
    const auto *key = reinterpret_cast<const char *>(&mask);
    frame.append(key, 4);
    const qsizetype start = frame.size();
    frame.append(payload);
    char *data = frame.data() + start;
    // Only the copy inside the frame is masked, so the caller's payload stays unchanged. The key
    // repeats every four bytes.
    for (qsizetype i = 0; i < n; ++i)
        data[i] = char(data[i] ^ key[i & 3]);
    _socket->write(frame);
}

void WebSocketConnection::sendClose(quint16 code) {
    const quint16 be = qToBigEndian(code);
    sendFrame(Close, QByteArrayView(reinterpret_cast<const char *>(&be), sizeof be));
    _closeSent = true;
}

// From Open this only starts the closing handshake; disconnected() follows when the connection
// ends. Before that there is no peer to say goodbye to, so the connection is dropped at once.
// Repeated calls do nothing more.
void WebSocketConnection::close() {
    if (_state == State::Open) {
        sendClose(Normal);
        _state = State::Closing;
        _socket->flush();
    } else if (_state != State::Closing) {
        finish();
    }
}

// The code reaches the server only when Open, since before the upgrade it does not speak WebSocket
// and in Closing a close frame has already been sent.
void WebSocketConnection::fail(quint16 code) {
    if (_state == State::Open)
        sendClose(code);
    finish();
}

// May be reached several times, and also from within the socket's own signals. The state is set
// and _socket cleared first so that nested calls find nothing to do, and the socket is freed by
// deleteLater() because it may still be emitting.
void WebSocketConnection::finish() {
    const bool wasStarted = _state != State::Idle && _state != State::Closed;
    _state = State::Closed;
    if (QTcpSocket *socket = _socket.data()) {
        _socket.clear();
        QObject::disconnect(socket, nullptr, this, nullptr);
        // What was written (a close frame) still goes out before the TCP close.
        socket->flush();
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
        socket->deleteLater();
    }
    _in.clear();
    _message.clear();
    // Emitted last, since a receiver may delete this object. An object closed before open() stays
    // silent.
    if (wasStarted)
        emit disconnected();
}

} // namespace realtime
