// The microphone keyed by push-to-talk, and muted by hand.
#include "settings/user_settings.h"
#include "voice/voice_host.h"
#include "voice/voice_session.h"

void VoiceSession::_onPttChange(bool down) {
    UserSettings *settings = _host ? _host->userSettings() : nullptr;
    // A press only opens a muted microphone and a release only mutes an open one; edges
    // outside voice, without a capture, or in the open-microphone mode change nothing.
    if (!settings || !settings->pttEnabled() || !_host->workspaceShown() || !inVoice() ||
        !_localStream || !settings->pttKeyCode() || down != _muted)
        return;
    setMuted(!down);
}

void VoiceSession::_toggleMute() {
    if (!_localStream)
        return;
    setMuted(!_muted);
}
