#pragma once

#include "platform/media/media_types.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

class MediaEngine;
class UserSettings;

// What the voice session needs from the workspace that owns it.
class VoiceHost {
public:
    virtual ~VoiceHost() = default;

    // Emits one event on the realtime connection (queued while it is not up).
    virtual void emitVoiceEvent(const QString &event, const QJsonObject &payload) = 0;
    virtual void voiceToast(const QString &text, bool ok) = 0;
    // False once the workspace is being disposed.
    virtual bool workspaceShown() const = 0;
    // The engine (made on first use); null when none can be made.
    virtual MediaEngine *mediaEngine() = 0;
    // The process's settings; the workspace saves every edit of them.
    virtual UserSettings *userSettings() = 0;
    // Shows the microphone menu at `position` (window coordinates) and answers the chosen
    // device id, or nothing when dismissed.
    virtual QCoro::Task<std::optional<QString>>
    chooseMicrophone(QPointF position, QList<MediaDeviceInfo> microphones, QString selectedId) = 0;
};
