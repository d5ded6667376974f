#pragma once

#include "platform/media/media_stream.h"
#include "platform/media/media_track.h"

#include <gst/gst.h>

// Audio received from a peer: its gain and mute are those of its pad on the output mixer.
class GstRemoteTrack : public MediaTrack {
    Q_OBJECT
public:
    GstRemoteTrack(QString id, GstPad *mixerPad, QObject *parent); // takes the pad reference
    ~GstRemoteTrack() override;

    QString id() const override { return _id; }
    bool isRemote() const override { return true; }
    bool isLive() const override { return _live; }
    bool isEnabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;
    bool setVolume(double gain) override;
    void stop() override;
    // The connection closed.
    void markEnded();

private:
    QString _id;
    GstPad *_mixerPad;
    bool _live = true;
    bool _enabled = true;
};

// The stream a peer's tracks belong to; it lives as long as its connection.
class GstRemoteStream : public MediaStream {
    Q_OBJECT
public:
    using MediaStream::MediaStream;
    QCoro::Task<> release() override;
};
