#pragma once

#include "platform/media/media_types.h"

#include <QList>

// The sound server's capture and playback devices, as GstDeviceMonitor lists them. Blocks
// while it asks the server: call it off the Qt thread.
QList<MediaDeviceInfo> probeAudioDevices();

// The devices that the synthetic audio mode offers.
QList<MediaDeviceInfo> syntheticAudioDevices();
