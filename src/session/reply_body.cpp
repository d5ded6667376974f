#include "session/reply_body.h"

ReplyBody::ReplyBody(QNetworkReply *reply, ReplyLimit limit) : _reply(reply), _limit(limit) {
    // The network thread stops reading from the socket while this much waits unread, so it
    // never runs ahead of the checks below.
    _reply->setReadBufferSize(readAheadBytes);
    _readyRead = QObject::connect(_reply, &QNetworkReply::readyRead, _reply, [this] { read(); });
    _metaData = QObject::connect(_reply, &QNetworkReply::metaDataChanged, _reply,
                                 [this] { checkDeclaredLength(); });
    if (_limit.totalMs > 0) {
        _deadline.setSingleShot(true);
        _deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_deadline, &QTimer::timeout, _reply, [this] { cutShort(); });
        _deadline.start(_limit.totalMs);
    }
}

ReplyBody::~ReplyBody() {
    QObject::disconnect(_readyRead);
    QObject::disconnect(_metaData);
}

void ReplyBody::checkDeclaredLength() {
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > _limit.maxBytes)
        cutShort();
}

void ReplyBody::read() {
    if (_cut)
        return;
    const qint64 room = _limit.maxBytes - _size;
    // One byte past the room tells a body that is too long from one that just fits; no more
    // than has arrived is asked for, as a read sets aside room for all it asks.
    const qint64 wanted = qMin(room + 1, _reply->bytesAvailable());
    if (wanted <= 0)
        return;
    QByteArray chunk = _reply->read(wanted);
    _size += chunk.size();
    if (_size > _limit.maxBytes)
        cutShort();
    else
        _chunks.append(std::move(chunk));
}

void ReplyBody::cutShort() {
    if (_cut)
        return;
    _cut = true;
    _deadline.stop();
    _chunks.clear();
    if (_reply->isRunning())
        _reply->abort();
}

QByteArray ReplyBody::take() {
    _deadline.stop();
    read();
    if (_cut)
        return QByteArray();
    if (_chunks.size() == 1)
        return std::exchange(_chunks, {}).front();
    QByteArray body;
    body.reserve(_size);
    for (const QByteArray &chunk : std::exchange(_chunks, {}))
        body += chunk;
    return body;
}
