#include "voice/voice_session.h"

QCoro::Task<> VoiceSession::_leaveVoice() {
    if (_voiceChannel.isNull())
        co_return;
    _voiceChannel = QString();
    _voiceChannelName = QString();
    emit changed();
    co_return;
}

void VoiceSession::setJoined(const QString &channel, const QString &name) {
    _voiceChannel = channel;
    _voiceChannelName = name;
    emit changed();
}
