#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>

class MediaEngine;
class UserSettings;

// The "audio" member of every capture request: the chosen microphone (when there is one)
// and echo cancellation, noise suppression and gain control switched on.
QVariantMap buildAudioConstraints(const UserSettings *settings);

// A whole capture request: no video, audio with the constraints above.
QVariantMap captureRequest(const UserSettings *settings);

// Routes all received audio to the chosen output device. True when the engine now plays
// there; false when no device is chosen (the engine is then not asked) or the switch failed.
// Never throws.
QCoro::Task<bool> applyAudioOutput(QPointer<MediaEngine> engine, const UserSettings *settings);
