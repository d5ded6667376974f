#pragma once

#include "workspace/messages/message_store.h"

#include <QByteArray>
#include <QFuture>
#include <memory>

class QThreadPool;

// A message history reply read into records.
struct MessageHistory {
    // False when the reply is not JSON or not an array: the message list stays as it is.
    bool ok = false;
    // The elements that are objects, in order.
    MessageStore messages;
    // The size of the reply read.
    qsizetype replyBytes = 0;
};

// Reads the body of a history reply. The usual reply (an array of flat records) is read
// straight from its bytes into compact records, without building a JSON document; anything
// that reading does not take as certain is handed to the JSON parser, so every reply reads
// exactly as a QJsonDocument would have it.
MessageHistory readMessageHistory(const QByteArray &json);

// The same on a thread of `pool`; the result arrives on the thread that awaits it.
QFuture<std::shared_ptr<MessageHistory>> readMessageHistoryAsync(QThreadPool &pool,
                                                                 QByteArray json);

// Once a long history is shown, the buffers its reply passed through on the way in (the
// network thread's, the reply's own bytes) are free but still held by the allocator, about
// twice the records' own size: their pages are given back, on a thread of `pool`.
void releaseReplyBuffers(QThreadPool &pool, const MessageHistory &history);
