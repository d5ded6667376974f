#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// What a capture request asks of the microphone.
struct CaptureSettings {
    QString deviceId; // empty: the default device
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    int opusFrameMs = 20;        // set by the engine, not by the request
    int opusComplexity = 10;     // likewise
    int longFramesFromPeers = 0; // likewise: 40 ms frames while sent to this many (0: never)
};

// Reads a capture request ({"audio": ..., "video": ...} or the audio constraints alone).
// No value when the request asks for no audio or for video, which the engine cannot give.
std::optional<CaptureSettings> captureSettingsFrom(const QVariantMap &request);
