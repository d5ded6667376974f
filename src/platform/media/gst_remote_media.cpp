/*
 * Passes a received track's gain and mute to its playout stream until the track ends, which
 * happens once and for good.
 */
#include "platform/media/gst_remote_media.h"

#include "platform/media/gst_playout.h"

#include <algorithm>

GstRemoteTrack::GstRemoteTrack(QString id, std::shared_ptr<PlayoutStream> stream, QObject *parent)
    : MediaTrack(parent), _id(std::move(id)), _stream(std::move(stream)) {
}

GstRemoteTrack::~GstRemoteTrack() = default;

void GstRemoteTrack::setEnabled(bool enabled) {
    // Stored even after the end, so isEnabled() still reports the last value set.
    _enabled = enabled;
    if (_live)
        _stream->setEnabled(enabled);
}

bool GstRemoteTrack::setVolume(double gain) {
    if (!_live)
        return false;
    _stream->setGain(std::clamp(gain, 0.0, 2.0));
    return true;
}

void GstRemoteTrack::stop() {
    if (!_live)
        return;
    _stream->setEnabled(false);
    markEnded();
}

void GstRemoteTrack::markEnded() {
    // The flag falls before the signal, so a slot that calls stop() does not emit it twice.
    if (!std::exchange(_live, false))
        return;
    emit ended();
}

QCoro::Task<> GstRemoteStream::release() {
    for (MediaTrack *track : tracks())
        track->stop();
    co_return;
}
