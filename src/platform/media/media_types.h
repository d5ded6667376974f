#pragma once

#include <QMetaType>
#include <QString>
#include <optional>
#include <stdexcept>

// A capture or playback device as the engine enumerates it.
struct MediaDeviceInfo {
    QString deviceId;
    QString kind; // "audioinput" or "audiooutput"
    QString label;
};

// An SDP offer or answer.
struct SessionDescription {
    QString type; // "offer" or "answer"
    QString sdp;
};

// One trickled ICE candidate. An empty candidate line means the end of candidates.
struct IceCandidate {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

// Thrown by the engine's asynchronous operations when they fail; what() is for logs and
// developers, never for the user.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

Q_DECLARE_METATYPE(MediaDeviceInfo)
Q_DECLARE_METATYPE(SessionDescription)
Q_DECLARE_METATYPE(IceCandidate)
