#include "platform/media/gst_remote_media.h"

#include <algorithm>

GstRemoteTrack::GstRemoteTrack(QString id, GstPad *mixerPad, QObject *parent)
    : MediaTrack(parent), m_id(std::move(id)), m_mixerPad(mixerPad) {
}

GstRemoteTrack::~GstRemoteTrack() {
    gst_object_unref(m_mixerPad);
}

void GstRemoteTrack::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (m_live)
        g_object_set(m_mixerPad, "mute", gboolean(!enabled), nullptr);
}

bool GstRemoteTrack::setVolume(double gain) {
    if (!m_live)
        return false;
    g_object_set(m_mixerPad, "volume", std::clamp(gain, 0.0, 2.0), nullptr);
    return true;
}

void GstRemoteTrack::stop() {
    if (!m_live)
        return;
    g_object_set(m_mixerPad, "mute", TRUE, nullptr);
    markEnded();
}

void GstRemoteTrack::markEnded() {
    if (!std::exchange(m_live, false))
        return;
    emit ended();
}

QCoro::Task<> GstRemoteStream::release() {
    for (MediaTrack *track : tracks())
        track->stop();
    co_return;
}
