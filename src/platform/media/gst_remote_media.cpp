/*
 * Steers received audio through the mute and volume of its mixer pad, and leaves those alone once
 * the track is no longer live.
 */
#include "platform/media/gst_remote_media.h"

#include <algorithm>

GstRemoteTrack::GstRemoteTrack(QString id, GstPad *mixerPad, QObject *parent)
    : MediaTrack(parent), _id(std::move(id)), _mixerPad(mixerPad) {
}

GstRemoteTrack::~GstRemoteTrack() {
    gst_object_unref(_mixerPad);
}

void GstRemoteTrack::setEnabled(bool enabled) {
    _enabled = enabled;
    if (_live)
        g_object_set(_mixerPad, "mute", gboolean(!enabled), nullptr);
}

bool GstRemoteTrack::setVolume(double gain) {
    if (!_live)
        return false;
    // A gain of 3.0 is applied as 2.0, a negative one as 0.0.
    g_object_set(_mixerPad, "volume", std::clamp(gain, 0.0, 2.0), nullptr);
    return true;
}

void GstRemoteTrack::stop() {
    if (!_live)
        return;
    g_object_set(_mixerPad, "mute", TRUE, nullptr);
    markEnded();
}

void GstRemoteTrack::markEnded() {
    // The exchange lets ended() fire once, even if stop() and markEnded() are both called.
    if (!std::exchange(_live, false))
        return;
    emit ended();
}

QCoro::Task<> GstRemoteStream::release() {
    for (MediaTrack *track : tracks())
        track->stop();
    co_return;
}
