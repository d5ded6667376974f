#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Small readings of SDP text that the connections need.
namespace sdptext {

// Payload type of Opus in the first audio section, if offered.
std::optional<int> opusPayloadType(const QString &sdp);

// The "a=mid" of each media section in order (empty text where a section has none).
QStringList mids(const QString &sdp);

// "stun:host:port" (or "stun://host:port") as webrtcbin wants it: "stun://host:port".
// Empty for an empty or unusable URI.
QString stunUriForWebrtcbin(const QString &uri);

} // namespace sdptext
