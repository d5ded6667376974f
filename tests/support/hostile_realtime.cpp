#include "hostile_worker.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

namespace {
constexpr quint8 Continuation = 0x0, Text = 0x1, Close = 0x8, Ping = 0x9, Pong = 0xA;
constexpr qint64 writeAheadBytes = 512 * 1024;
constexpr qint64 fragmentBytes = 1024 * 1024;

// The head of an unmasked server frame.
QByteArray frameHead(quint8 opcode, bool fin, qint64 length) {
    QByteArray out;
    out.append(char((fin ? 0x80 : 0) | opcode));
    if (length < 126) {
        out.append(char(length));
    } else if (length <= 0xFFFF) {
        out.append(char(126));
        const quint16 be = qToBigEndian(quint16(length));
        out.append(reinterpret_cast<const char *>(&be), 2);
    } else {
        out.append(char(127));
        const quint64 be = qToBigEndian(quint64(length));
        out.append(reinterpret_cast<const char *>(&be), 8);
    }
    return out;
}

QByteArray frame(quint8 opcode, const QByteArray &payload) {
    return frameHead(opcode, true, payload.size()) + payload;
}

QByteArray eventText(const QString &event, const QJsonValue &payload) {
    QJsonArray args{event};
    if (!payload.isUndefined())
        args.append(payload);
    return "42" + QJsonDocument(args).toJson(QJsonDocument::Compact);
}
} // namespace

HostileSession::HostileSession(QTcpSocket *socket, const QByteArray &key,
                               HostileService::Options options, HostileService::Figures &figures,
                               QObject *parent)
    : QObject(parent), _socket(socket), _options(options), _figures(figures) {
    const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                       QCryptographicHash::Sha1)
                                  .toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                  accept + "\r\n\r\n");
    connect(socket, &QTcpSocket::readyRead, this, [this] { receive(_socket->readAll()); });
    connect(socket, &QTcpSocket::disconnected, this, &HostileSession::lost);
    connect(socket, &QTcpSocket::bytesWritten, this, &HostileSession::pumpOversized);
    sendText(QStringLiteral("0{\"sid\":\"hostile\",\"upgrades\":[],\"pingInterval\":%1,"
                            "\"pingTimeout\":%2,\"maxPayload\":1000000}")
                 .arg(options.pingIntervalMs)
                 .arg(options.pingTimeoutMs)
                 .toUtf8());
    _pingClock.setInterval(options.pingIntervalMs);
    connect(&_pingClock, &QTimer::timeout, this, &HostileSession::ping);
    _pingDeadline.setSingleShot(true);
    connect(&_pingDeadline, &QTimer::timeout, this, [this] {
        ++_figures.pingsUnanswered;
        if (_socket)
            _socket->abort();
        lost();
    });
    _pingClock.start();
}

HostileSession::~HostileSession() {
    end();
}

void HostileSession::receive(const QByteArray &bytes) {
    _in += bytes;
    while (_in.size() >= 2) {
        const auto *p = reinterpret_cast<const uchar *>(_in.constData());
        qint64 length = p[1] & 0x7F;
        qsizetype at = 2;
        if (length == 126) {
            if (_in.size() < 4)
                return;
            length = qFromBigEndian<quint16>(p + 2);
            at = 4;
        } else if (length == 127) {
            if (_in.size() < 10)
                return;
            length = qint64(qFromBigEndian<quint64>(p + 2));
            at = 10;
        }
        const bool masked = p[1] & 0x80;
        const qsizetype total = at + (masked ? 4 : 0) + qsizetype(length);
        if (_in.size() < total)
            return;
        QByteArray payload = _in.sliced(at + (masked ? 4 : 0), qsizetype(length));
        if (masked)
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ _in[at + (i & 3)]);
        const quint8 opcode = p[0] & 0x0F;
        _in.remove(0, total);
        if (opcode == Text) {
            onMessage(payload);
        } else if (opcode == Ping && _socket) {
            _socket->write(frame(Pong, payload));
        } else if (opcode == Close && _socket) {
            _socket->write(frame(Close, payload.first(qMin<qsizetype>(2, payload.size()))));
            _socket->disconnectFromHost();
            return;
        }
    }
}

void HostileSession::onMessage(const QByteArray &text) {
    if (text == "3") {
        if (!_awaitingPong)
            return;
        _awaitingPong = false;
        _pingDeadline.stop();
        ++_figures.pongs;
        const qint64 ms = _pingSent.elapsed();
        if (ms > _figures.slowestPongMs)
            _figures.slowestPongMs = ms;
    } else if (text.startsWith("40") && !_connected) {
        _connected = true;
        ++_figures.sessions;
        sendText("40{\"sid\":\"hostile-session\"}");
    } else if (text.startsWith("41") && _socket) {
        _socket->disconnectFromHost();
    }
}

void HostileSession::sendText(const QByteArray &payload) {
    if (_socket)
        _socket->write(frame(Text, payload));
}

void HostileSession::sendEvent(const QString &event, const QJsonValue &payload) {
    sendText(eventText(event, payload));
}

void HostileSession::flood(const QStringList &events, int count, int perBatch) {
    // The frames of one round of the names, written as many rounds as a batch needs.
    QList<QByteArray> frames;
    for (const QString &event : events)
        frames.append(frame(Text, eventText(event, QJsonValue::Undefined)));
    auto sent = std::make_shared<int>(0);
    const auto batch = [this, frames, sent, count, perBatch] {
        if (!_socket)
            return;
        QByteArray out;
        const int end = qMin(count, *sent + perBatch);
        for (; *sent < end; ++*sent)
            out += frames.at(*sent % frames.size());
        _socket->write(out);
        _figures.floodSent = *sent;
        if (*sent == count)
            _floodClock.stop();
    };
    _floodClock.disconnect();
    connect(&_floodClock, &QTimer::timeout, this, batch);
    batch();
    if (*sent < count)
        _floodClock.start(10);
}

void HostileSession::sendOversized(qint64 declaredBytes, bool fragmented) {
    if (!_socket)
        return;
    _fragmented = fragmented;
    _firstFragment = true;
    _oversizedLeft = declaredBytes;
    _fragmentLeft = 0;
    if (!fragmented) {
        _socket->write(frameHead(Text, true, declaredBytes));
        _fragmentLeft = declaredBytes;
    }
    pumpOversized();
}

void HostileSession::pumpOversized() {
    static const QByteArray filler(64 * 1024, 'a');
    while (_socket && _oversizedLeft > 0 && _socket->bytesToWrite() < writeAheadBytes) {
        if (_fragmentLeft == 0) {
            _fragmentLeft = qMin(fragmentBytes, _oversizedLeft);
            const bool last = _fragmentLeft == _oversizedLeft;
            _socket->write(frameHead(_firstFragment ? Text : Continuation, last, _fragmentLeft));
            _firstFragment = false;
        }
        const qint64 n = qMin<qint64>(filler.size(), _fragmentLeft);
        _socket->write(filler.first(n));
        _fragmentLeft -= n;
        _oversizedLeft -= n;
        _figures.oversizedWritten += n;
    }
}

void HostileSession::ping() {
    if (!_socket || _awaitingPong)
        return;
    sendText("2");
    _pingSent.start();
    _awaitingPong = true;
    ++_figures.pings;
    _pingDeadline.start(_options.pingTimeoutMs);
}

void HostileSession::lost() {
    if (_lost)
        return;
    end();
    deleteLater();
}

void HostileSession::end() {
    if (_lost)
        return;
    _lost = true;
    _pingClock.stop();
    _pingDeadline.stop();
    _floodClock.stop();
    if (_oversizedLeft > 0)
        _figures.oversizedCut = true;
    if (_connected)
        ++_figures.sessionsLost;
    _connected = false;
    if (_socket)
        _socket->disconnect(this);
}
