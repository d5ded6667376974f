#pragma once

#include "platform/media/media_types.h"

#include <QList>
#include <gst/gst.h>

// The sound server's capture and playback devices, as GstDeviceMonitor lists them. Blocks
// while it asks the server: call it off the Qt thread.
QList<MediaDeviceInfo> probeAudioDevices();

// The devices that the synthetic audio mode offers.
QList<MediaDeviceInfo> syntheticAudioDevices();

// The sound system's capture and playback elements on this platform: WASAPI on Windows,
// PulseAudio (or PipeWire's PulseAudio server) elsewhere. Each takes a listed device's id as
// its "device" property.
#ifdef Q_OS_WIN
inline constexpr const char *audioSourceFactory = "wasapi2src";
inline constexpr const char *audioSinkFactory = "wasapi2sink";
#else
inline constexpr const char *audioSourceFactory = "pulsesrc";
inline constexpr const char *audioSinkFactory = "pulsesink";
#endif

// Sets the buffer sizes (in microseconds) and the name the sound system shows for the stream,
// where the element has those properties (WASAPI's elements size their buffers themselves).
void configureDeviceElement(GstElement *element, gint64 bufferUs, gint64 latencyUs);
