#pragma once

#include "platform/media/media_types.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

// A one-shot result that a coroutine can co_await. It is resolved or failed on the thread
// of the awaiting coroutine (GStreamer threads post to it); later calls are ignored.
// Copies share the same state.
template <typename T> class Completion {
public:
    bool isDone() const { return m_state->done; }

    void resolve(T value) {
        if (m_state->done)
            return;
        m_state->value = std::move(value);
        finish();
    }

    void fail(const QString &message) {
        if (m_state->done)
            return;
        m_state->error = std::make_exception_ptr(MediaError(message));
        finish();
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    T await_resume() {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return std::move(*m_state->value);
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    void finish() {
        m_state->done = true;
        if (auto waiter = std::exchange(m_state->waiter, {}))
            waiter.resume();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
