/*
 * Gives the abstract media classes their destructors and reads the synthetic-audio switch.
 */
#include "platform/media/media_engine.h"

MediaTrack::~MediaTrack() = default;
RtpSender::~RtpSender() = default;
PeerConnection::~PeerConnection() = default;
MediaEngine::~MediaEngine() = default;

bool syntheticAudioRequested() {
    // An unset or non-numeric variable reads as 0, so real audio is the default.
    return qEnvironmentVariableIntValue("TAVRI_FAKE_AUDIO") == 1;
}
