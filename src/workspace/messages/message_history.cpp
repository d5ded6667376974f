/*
 * Reads a history reply with the byte scanner first and builds a QJsonDocument only when the
 * scanner answers Unsure. The async form does the same work on a pool thread and notes the reply's
 * size. releaseReplyBuffers later compares that size with a threshold to decide whether to trim
 * the heap.
 */
#include "workspace/messages/message_history.h"

#include "workspace/messages/message_reply_scanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QThreadPool>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
constexpr qsizetype releaseAfter = 1 << 20;

void releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
} // namespace

void releaseReplyBuffers(QThreadPool &pool, const MessageHistory &history) {
    if (history.replyBytes >= releaseAfter)
        pool.start(releaseFreeMemory);
}

MessageHistory readMessageHistory(const QByteArray &json) {
    MessageHistory history;
    switch (scanMessageReply(json, history.messages)) {
    case ReplyScan::Records:
        history.ok = true;
        return history;
    case ReplyScan::NotAnArray:
        return history;
    case ReplyScan::Unsure:
        break;
    }
    // The scanner may have appended records before it gave up; without a fresh store the parser's
    // records would be added after them.
    history.messages = MessageStore();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return history;
    history.ok = true;
    for (const QJsonValue &record : document.array())
        if (record.isObject())
            history.messages.append(record.toObject());
    return history;
}

QFuture<std::shared_ptr<MessageHistory>> readMessageHistoryAsync(QThreadPool &pool,
                                                                 QByteArray json) {
    // QPromise can be moved but not copied; the shared pointer lets the task that holds it be
    // copied.
    auto promise = std::make_shared<QPromise<std::shared_ptr<MessageHistory>>>();
    QFuture<std::shared_ptr<MessageHistory>> future = promise->future();
    promise->start();
    pool.start([promise, json = std::move(json)]() mutable {
        auto history = std::make_shared<MessageHistory>(readMessageHistory(json));
        history->replyBytes = json.size();
        // Lets go of the bytes before the result is handed over, once their size has been taken.
        json = QByteArray();
        promise->addResult(std::move(history));
        promise->finish();
    });
    return future;
}
