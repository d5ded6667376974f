#pragma once

#include "platform/media/media_track.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

// A group of tracks: the result of a capture, or the stream a peer's tracks belong to.
// Streams are owned by the engine (captures) or by their peer connection (received ones).
class MediaStream : public QObject {
    Q_OBJECT
public:
    MediaStream(QString id, QObject *parent);
    ~MediaStream() override;

    QString id() const { return _id; }
    QList<MediaTrack *> tracks() const;
    QList<MediaTrack *> audioTracks() const;
    void addTrack(MediaTrack *track);

    // Stops every track and frees the stream; the object is deleted once its devices and
    // pipeline parts are gone.
    virtual QCoro::Task<> release() = 0;

private:
    QString _id;
    QList<QPointer<MediaTrack>> _tracks;
};
