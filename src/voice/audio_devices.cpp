#include "voice/audio_devices.h"

#include "platform/media/media_engine.h"
#include "settings/user_settings.h"

using namespace Qt::Literals::StringLiterals;

QVariantMap buildAudioConstraints(const UserSettings *settings) {
    QVariantList optional;
    if (settings && !settings->selectedMicId().isEmpty())
        optional << QVariantMap{{u"sourceId"_s, settings->selectedMicId()}};
    for (const char *key : {"echoCancellation", "googEchoCancellation", "googEchoCancellation2",
                            "googDAEchoCancellation", "noiseSuppression", "googNoiseSuppression",
                            "autoGainControl", "googAutoGainControl"})
        optional << QVariantMap{{QString::fromLatin1(key), true}};
    return {{u"mandatory"_s, QVariantMap()}, {u"optional"_s, optional}};
}

QVariantMap captureRequest(const UserSettings *settings) {
    return {{u"video"_s, false}, {u"audio"_s, buildAudioConstraints(settings)}};
}

QCoro::Task<bool> applyAudioOutput(QPointer<MediaEngine> engine, const UserSettings *settings) {
    if (!engine || !settings || settings->selectedSpeakerId().isEmpty())
        co_return false;
    const QString deviceId = settings->selectedSpeakerId();
    try {
        co_await engine->setAudioOutput(deviceId);
    } catch (const MediaError &) {
        co_return false;
    }
    co_return true;
}
