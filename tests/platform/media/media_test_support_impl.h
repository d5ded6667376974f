#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace mediatest {

// Runs a task to its end in a nested event loop and returns its value; its exception
// (MediaError) is rethrown here, so a test fails with the engine's reason.
template <typename T> T await(QCoro::Task<T> &&task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    // A coroutine lambda must not capture: its closure is gone after the first suspension.
    auto runner = [](QCoro::Task<T> inner, QEventLoop &loop, std::optional<T> &result,
                     std::exception_ptr &error, bool &done) -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(inner));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    }(std::move(task), loop, result, error, done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> &&task) {
    await([](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task)));
}

// True when the task fails with MediaError.
template <typename T> bool fails(QCoro::Task<T> &&task) {
    try {
        await(std::move(task));
    } catch (const MediaError &) {
        return true;
    }
    return false;
}

} // namespace mediatest
