#pragma once

#include "platform/media/gst_media_engine.h"

#include "media_test_support_impl.h"

#include <QVariantMap>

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
    // MEDIA_BENCH_JITTER_MS and MEDIA_BENCH_BLOCK_MS compare jitter buffers and mix blocks.
    if (qEnvironmentVariableIsSet("MEDIA_BENCH_JITTER_MS"))
        config.jitterMinDelayMs = qEnvironmentVariableIntValue("MEDIA_BENCH_JITTER_MS");
    if (const int blockMs = qEnvironmentVariableIntValue("MEDIA_BENCH_BLOCK_MS"))
        config.outputBlockMs = blockMs;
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
    return mediatest::await(std::move(task));
}
inline void run(QCoro::Task<> &&task) {
    mediatest::await(std::move(task));
}

} // namespace mediabench
