#pragma once

#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>
#include <coroutine>

// Awaits the end of a network reply: its finished signal, taken from the event loop rather
// than inside the network code that emits it, or the reply's destruction, whichever comes
// first; at once for a reply that has already finished.
//
// A reply destroyed before it has ended (by its client going away, or a finished one before
// the event loop delivered its end) resumes its waiter there and then. A waiter never outlives
// its reply: were it left suspended, its coroutine frame would stay in memory for good.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply *reply) : _reply(reply) {}
    // Copied (by the coroutine machinery) only before it is awaited, while it holds no
    // connection yet.
    ReplyEnd(const ReplyEnd &) = default;
    ReplyEnd &operator=(const ReplyEnd &) = delete;
    ~ReplyEnd() { disconnect(); }

    bool await_ready() const noexcept { return !_reply || _reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

private:
    void disconnect();
    void resume();

    QPointer<QNetworkReply> _reply;
    std::coroutine_handle<> _waiter;
    QMetaObject::Connection _finished;
    QMetaObject::Connection _destroyed;
};
