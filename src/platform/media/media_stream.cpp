/*
 * Holds a stream's tracks through weak pointers, so a track deleted elsewhere drops out of the
 * returned lists instead of dangling.
 */
#include "platform/media/media_stream.h"

MediaStream::MediaStream(QString id, QObject *parent) : QObject(parent), _id(std::move(id)) {
}

MediaStream::~MediaStream() = default;

QList<MediaTrack *> MediaStream::tracks() const {
    QList<MediaTrack *> result;
    for (const auto &track : _tracks)
        if (track)
            result.append(track.data());
    return result;
}

QList<MediaTrack *> MediaStream::audioTracks() const {
    QList<MediaTrack *> result;
    for (MediaTrack *track : tracks())
        if (track->kind() == QLatin1String("audio"))
            result.append(track);
    return result;
}

void MediaStream::addTrack(MediaTrack *track) {
    // Null and repeated tracks are ignored, so a track is listed once however often it is added.
    if (track && !_tracks.contains(track))
        _tracks.append(track);
}
