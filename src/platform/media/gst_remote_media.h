#pragma once

#include "platform/media/media_stream.h"
#include "platform/media/media_track.h"

#include <memory>

class PlayoutStream;

// Audio received from a peer: its gain and mute are those of its stream in the playout.
class GstRemoteTrack : public MediaTrack {
    Q_OBJECT
public:
    GstRemoteTrack(QString id, std::shared_ptr<PlayoutStream> stream, QObject *parent);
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
    std::shared_ptr<PlayoutStream> _stream;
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
