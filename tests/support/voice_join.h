#pragma once

#include "fake_media.h"
#include "voice/voice_session.h"
#include "workspace/home_screen_state.h"

#include <QCoroTask>
#include <memory>

// Puts a voice session in a channel the way a click on the channel's row does: through the
// session's own join (capture, output, clock, "join_voice"), waited for to its end. True
// when the session is then in that channel. The session's host must have an engine.
inline bool joinVoice(VoiceSession &voice, const QString &id, const QString &name) {
    QCoro::waitFor(voice._joinVoice(id, name));
    return voice.voiceChannel() == QStringLiteral("vc:") + id && !voice.joining();
}

// The same for a workspace, which is first given a scripted engine; answers that engine.
inline fakemedia::Engine *joinVoice(HomeScreenState &state, const QString &id,
                                    const QString &name) {
    auto engine = std::make_unique<fakemedia::Engine>();
    fakemedia::Engine *made = engine.get();
    state.setMediaEngine(std::move(engine));
    return joinVoice(*state.voice(), id, name) ? made : nullptr;
}

// Leaves the joined channel through the session's own leave, waited for to its end.
inline bool leaveVoice(VoiceSession &voice) {
    QCoro::waitFor(voice._leaveVoice());
    return !voice.inVoice();
}
