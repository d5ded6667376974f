#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Small readings of SDP text that the connections need.
namespace sdptext {

// Payload type of Opus in the first audio section, if offered.
std::optional<int> opusPayloadType(const QString &sdp);

// The "a=mid" of each media section in order (empty text where a section has none).
QStringList mids(const QString &sdp);

// Names the stream and track of each sending media section ("a=msid:<stream> <track>"),
// which webrtcbin leaves out: the n-th section that sends gets the n-th entry (empty
// entries are skipped over). Sections that already carry an a=msid are left alone.
QString withMsid(const QString &sdp, const QList<QPair<QString, QString>> &streamAndTrack);

// The stream id that the remote side gave each of its media sections, by mid, from
// "a=msid:" or "a=ssrc:<n> msid:" lines; sections without one are missing.
QHash<QString, QString> streamIdsByMid(const QString &sdp);

// "stun:host:port" (or "stun://host:port") as webrtcbin wants it: "stun://host:port".
// Empty for an empty or unusable URI.
QString stunUriForWebrtcbin(const QString &uri);

} // namespace sdptext
