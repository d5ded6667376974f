#include "session/reply_end.h"

#include <utility>

void ReplyEnd::await_suspend(std::coroutine_handle<> waiter) {
    _waiter = waiter;
    // Queued on the reply itself: a reply destroyed before the call is delivered takes the call
    // with it, and its destruction resumes the waiter instead.
    _finished = QObject::connect(
        _reply, &QNetworkReply::finished, _reply, [this] { resume(); }, Qt::QueuedConnection);
    _destroyed = QObject::connect(
        _reply, &QObject::destroyed, _reply, [this] { resume(); }, Qt::DirectConnection);
}

void ReplyEnd::disconnect() {
    QObject::disconnect(_finished);
    QObject::disconnect(_destroyed);
}

void ReplyEnd::resume() {
    disconnect();
    if (auto waiter = std::exchange(_waiter, {}))
        waiter.resume();
}
