#pragma once

#include "platform/media/media_track.h"

#include <QCoroTask>
#include <QObject>

// What one peer connection sends: a local track, packetized and encrypted for that peer.
class RtpSender : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RtpSender() override;

    // The track being sent, or null.
    virtual MediaTrack *track() const = 0;

    // Sends another local track (null: nothing) from the next frame on, without
    // renegotiation. Throws MediaError for a remote or ended track.
    virtual QCoro::Task<> replaceTrack(MediaTrack *track) = 0;
};
