/*
 * Reduces a browser-style capture request to a flat CaptureSettings. The audio part is picked out
 * first; a plain bool answers at once, while a map is walked entry by entry, with the "mandatory"
 * and "optional" groups unpacked on the way. Settings start from their defaults, and keys that are
 * not recognised change nothing.
 */
#include "platform/media/audio_constraints.h"

#include <QVariantList>

namespace {

void apply(CaptureSettings &settings, const QString &key, const QVariant &value) {
    // A value whose type has no conversion to bool, such as a nested map, leaves the setting as it
    // was.
    auto flag = [&](bool &target) {
        if (value.canConvert<bool>())
            target = value.toBool();
    };
    if (key == QLatin1String("sourceId") || key == QLatin1String("deviceId")) {
        // Browsers also accept {"exact": id} and {"ideal": id}.
        const QVariantMap wrapped = value.toMap();
        // A plain string converts to an empty map and is taken as the id itself. In a wrapped
        // value "exact" wins over "ideal"; with neither, the id is empty and means the default
        // device.
        settings.deviceId =
            wrapped.isEmpty()
                ? value.toString()
                : wrapped.value(QStringLiteral("exact"), wrapped.value(QStringLiteral("ideal")))
                      .toString();
    } else if (key == QLatin1String("echoCancellation") ||
               key == QLatin1String("googEchoCancellation") ||
               key == QLatin1String("googEchoCancellation2") ||
               key == QLatin1String("googDAEchoCancellation")) {
        flag(settings.echoCancellation);
    } else if (key == QLatin1String("noiseSuppression") ||
               key == QLatin1String("googNoiseSuppression")) {
        flag(settings.noiseSuppression);
    } else if (key == QLatin1String("autoGainControl") ||
               key == QLatin1String("googAutoGainControl")) {
        flag(settings.autoGainControl);
    }
}

void applyMap(CaptureSettings &settings, const QVariantMap &map) {
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        apply(settings, it.key(), it.value());
}

} // namespace

std::optional<CaptureSettings> captureSettingsFrom(const QVariantMap &request) {
    // Without an "audio" or "video" key the whole request counts as the constraints, so an empty
    // map gives the default settings.
    QVariant audio = request;
    if (request.contains(QStringLiteral("audio")) || request.contains(QStringLiteral("video"))) {
        if (request.value(QStringLiteral("video")).toBool())
            return std::nullopt;
        audio = request.value(QStringLiteral("audio"));
    }
    if (audio.typeId() == QMetaType::Bool)
        return audio.toBool() ? std::optional(CaptureSettings{}) : std::nullopt;
    // Reached with an invalid value when the request names "video" but has no "audio" entry.
    if (!audio.isValid())
        return std::nullopt;

    CaptureSettings settings;
    const QVariantMap constraints = audio.toMap();
    // QVariantMap iterates in key order, and a later entry overwrites an earlier one: with both
    // "autoGainControl" and "googAutoGainControl" present, the second decides.
    for (auto it = constraints.cbegin(); it != constraints.cend(); ++it) {
        if (it.key() == QLatin1String("mandatory")) {
            applyMap(settings, it.value().toMap());
        } else if (it.key() == QLatin1String("optional")) {
            for (const QVariant &entry : it.value().toList())
                applyMap(settings, entry.toMap());
        } else {
            apply(settings, it.key(), it.value());
        }
    }
    return settings;
}
