#pragma once

#include "session/reply_limit.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QNetworkReply>
#include <QTimer>

// Takes a reply's body as it streams in, within a limit: the reply is aborted as soon as its
// declared length or the bytes received pass the limit's size, or when it is still running at
// the limit's time, so that a body too long is never held whole and a reply that never ends
// is cut. Made right after the request is sent, on the reply's thread; it lets go of the reply
// when destroyed.
class ReplyBody {
public:
    ReplyBody(QNetworkReply *reply, ReplyLimit limit);
    ReplyBody(const ReplyBody &) = delete;
    ReplyBody &operator=(const ReplyBody &) = delete;
    ~ReplyBody();

    // The body once the reply has ended; empty when it was cut.
    QByteArray take();
    // The reply was aborted for passing the limit.
    bool cut() const { return _cut; }

    // How far the network may read ahead of the body taken: enough that a long history
    // arrives as fast as with no bound at all (smaller steps slow it down several times).
    static constexpr qint64 readAheadBytes = 4 * 1024 * 1024;

private:
    void read();
    void checkDeclaredLength();
    void cutShort();

    QNetworkReply *_reply;
    ReplyLimit _limit;
    // The body as it came, joined once at its end: a body grown in place would be copied
    // again and again as it grows, and held twice while it is.
    QList<QByteArray> _chunks;
    qint64 _size = 0;
    bool _cut = false;
    QTimer _deadline;
    QMetaObject::Connection _readyRead;
    QMetaObject::Connection _metaData;
};
