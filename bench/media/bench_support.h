#pragma once

#include "platform/media/gst_media_engine.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QVariantMap>
#include <exception>
#include <optional>

namespace mediabench {

// An engine on synthetic audio that gathers loopback candidates only.
inline MediaEngineConfig loopbackConfig() {
    MediaEngineConfig config;
    config.syntheticAudio = true;
    config.stunServer.clear();
    config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    // MEDIA_BENCH_FRAME_MS compares Opus frame durations.
    if (const int frameMs = qEnvironmentVariableIntValue("MEDIA_BENCH_FRAME_MS"))
        config.opusFrameMs = frameMs;
    return config;
}

// A capture request for a synthetic device with the default processing.
inline QVariantMap captureOf(const QString &device) {
    return {{QStringLiteral("video"), false},
            {QStringLiteral("audio"),
             QVariantMap{{QStringLiteral("mandatory"), QVariantMap{}},
                         {QStringLiteral("optional"),
                          QVariantList{QVariantMap{{QStringLiteral("sourceId"), device}}}}}}};
}

// Runs a task to its end in a nested event loop; rethrows its MediaError.
template <typename T> T run(QCoro::Task<T> &&task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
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

inline void run(QCoro::Task<> &&task) {
    run([](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task)));
}

} // namespace mediabench
