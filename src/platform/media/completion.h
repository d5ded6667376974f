#pragma once

#include "platform/media/media_types.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// A one-shot result that coroutines can co_await (any number of them, all resumed with the
// same result). It is resolved or failed on the thread of the awaiting coroutines
// (GStreamer threads post to it); later calls are ignored. Copies share the same state.
template <typename T> class Completion {
public:
    bool isDone() const { return _state->done; }

    void resolve(T value) {
        if (_state->done)
            return;
        _state->value = std::move(value);
        finish();
    }

    void fail(const QString &message) {
        if (_state->done)
            return;
        _state->error = std::make_exception_ptr(MediaError(message));
        finish();
    }

    bool await_ready() const noexcept { return _state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { _state->waiters.push_back(waiter); }
    T await_resume() {
        if (_state->error)
            std::rethrow_exception(_state->error);
        return *_state->value;
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void finish() {
        _state->done = true;
        // The state may go with the last copy while a waiter runs: keep it until the end.
        const std::shared_ptr<State> state = _state;
        for (std::coroutine_handle<> waiter : std::exchange(state->waiters, {}))
            waiter.resume();
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};
