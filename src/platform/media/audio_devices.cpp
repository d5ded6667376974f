/*
 * Builds the nested maps of a microphone request and wraps the engine's output switch so that a
 * MediaError becomes a plain false.
 */
#include "platform/media/audio_devices.h"

#include "platform/media/media_engine.h"

using namespace Qt::Literals::StringLiterals;

QVariantMap buildAudioConstraints(const QString &micId) {
    QVariantList optional;
    if (!micId.isEmpty())
        optional << QVariantMap{{u"sourceId"_s, micId}};
    // Each switch becomes a one-entry map of its own in the list, under both plain and "goog"
    // names.
    for (const char *key : {"echoCancellation", "googEchoCancellation", "googEchoCancellation2",
                            "googDAEchoCancellation", "noiseSuppression", "googNoiseSuppression",
                            "autoGainControl", "googAutoGainControl"})
        optional << QVariantMap{{QString::fromLatin1(key), true}};
    return {{u"mandatory"_s, QVariantMap()}, {u"optional"_s, optional}};
}

QVariantMap captureRequest(const QString &micId) {
    return {{u"video"_s, false}, {u"audio"_s, buildAudioConstraints(micId)}};
}

// Both parameters are taken by value, so the coroutine's frame keeps its own copies while it is
// suspended.
QCoro::Task<bool> applyAudioOutput(QPointer<MediaEngine> engine, QString speakerId) {
    if (!engine || speakerId.isEmpty())
        co_return false;
    try {
        co_await engine->setAudioOutput(speakerId);
    } catch (const MediaError &) {
        co_return false;
    }
    co_return true;
}
