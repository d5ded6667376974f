#pragma once

#include "platform/media/media_stream.h"
#include "platform/media/media_types.h"
#include "platform/media/rtp_sender.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

// One WebRTC connection to one remote member. It knows nothing of how signalling travels:
// it hands out descriptions and candidates and takes the other side's in. Every operation
// runs on the thread that owns the object and throws MediaError when it fails; every
// signal is emitted on that thread.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    enum class State { New, Connecting, Connected, Disconnected, Failed, Closed };
    Q_ENUM(State)

    using QObject::QObject;
    ~PeerConnection() override;

    // Sends the track (a local capture) to the peer as part of the stream.
    virtual QCoro::Task<RtpSender *> addTrack(MediaTrack *track, MediaStream *stream) = 0;
    virtual QList<RtpSender *> senders() const = 0;

    virtual QCoro::Task<SessionDescription> createOffer() = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;

    // Either of mid and line index may be missing; an empty line (end of candidates) is
    // accepted and ignored. Candidates that arrive before the remote description are held
    // until it is set.
    virtual QCoro::Task<> addIceCandidate(IceCandidate candidate) = 0;

    virtual State connectionState() const = 0;

    // Ends the connection; the object is deleted once its pipeline parts are gone. The
    // tracks it received end.
    virtual QCoro::Task<> close() = 0;

signals:
    // A local candidate, with both its line index and its mid.
    void iceCandidate(const IceCandidate &candidate);
    // Audio from the peer; it plays on the current output at once.
    void track(MediaTrack *track, const QList<MediaStream *> &streams);
    void connectionStateChanged(PeerConnection::State state);
};
