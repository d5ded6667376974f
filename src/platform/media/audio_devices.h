#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class MediaEngine;

// The "audio" member of every capture request: the microphone `micId` (none when empty: the
// system's default) and echo cancellation, noise suppression and gain control switched on.
QVariantMap buildAudioConstraints(const QString &micId);

// A whole capture request: no video, audio with the constraints above.
QVariantMap captureRequest(const QString &micId);

// Routes all received audio to the output device `speakerId`. True when the engine now plays
// there; false when no device is chosen (empty: the engine is then not asked) or the switch
// failed. Never throws. Give it a named text: GCC 12 mishandles a temporary inside a co_await
// expression.
QCoro::Task<bool> applyAudioOutput(QPointer<MediaEngine> engine, QString speakerId);
