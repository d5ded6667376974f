#pragma once

// What the voice benchmarks share: members with accounts on the reference service, a voice
// channel they are all admitted to, and workspaces on the GStreamer engine's synthetic audio
// with loopback ICE, each member's microphone a tone of its own and its output metered.
#include "media_test_support.h"
#include "memory_storage.h"
#include "reference_service.h"
#include "workspace/home_screen_state.h"

#include <QTest>
#include <memory>
#include <optional>

namespace voicebench {

using namespace Qt::Literals::StringLiterals;

// The engine every bench member uses: synthetic tones, loopback host candidates only.
// VOICE_BENCH_FRAME_MS tries another Opus frame duration, for every member.
inline MediaEngineConfig loopbackEngineConfig() {
    MediaEngineConfig config;
    config.syntheticAudio = true;
    if (qEnvironmentVariableIsSet("VOICE_BENCH_FRAME_MS"))
        config.opusFrameMs = qEnvironmentVariableIntValue("VOICE_BENCH_FRAME_MS");
    config.stunServer.clear();
    config.iceLocalAddresses = {u"127.0.0.1"_s};
    return config;
}

// The same on the sound server (PULSE_SERVER) with the engine's own settings, as a user's
// client runs. VOICE_BENCH_COMPLEXITY and VOICE_BENCH_BLOCK_MS try other encoder efforts and
// mix blocks.
inline MediaEngineConfig pulseEngineConfig() {
    MediaEngineConfig config = loopbackEngineConfig();
    config.syntheticAudio = false;
    if (qEnvironmentVariableIsSet("VOICE_BENCH_COMPLEXITY"))
        config.opusComplexity = qEnvironmentVariableIntValue("VOICE_BENCH_COMPLEXITY");
    if (qEnvironmentVariableIsSet("VOICE_BENCH_BLOCK_MS"))
        config.outputBlockMs = qEnvironmentVariableIntValue("VOICE_BENCH_BLOCK_MS");
    return config;
}

// One member: its account and the settings that pick its tone as microphone.
struct Member {
    QString name;
    int toneHz = 0;
    QString token;
    MemoryStorage storage;
    UserSettings settings;
    std::shared_ptr<mediatest::ToneMeter> meter = std::make_shared<mediatest::ToneMeter>();
    std::unique_ptr<HomeScreenState> state;

    void setAccount(const QString &username, const QString &sessionToken, int hz) {
        name = username;
        token = sessionToken;
        toneHz = hz;
        storage.values = {{u"token"_s, token}, {u"username"_s, name}, {u"isAdmin"_s, u"false"_s}};
        settings.loadMic(u"synthetic-tone-%1"_s.arg(hz), QString());
    }

    // A workspace on the GStreamer engine whose output (when synthetic) feeds the meter; the
    // engine stays reachable through the returned pointer for as long as the workspace lives.
    GstMediaEngine *openWorkspace(const QUrl &serviceUrl,
                                  const MediaEngineConfig &config = loopbackEngineConfig()) {
        state = std::make_unique<HomeScreenState>();
        state->setStorage(&storage);
        state->setServiceUrl(serviceUrl);
        state->setSettings(&settings);
        auto engine = std::make_unique<GstMediaEngine>(config);
        GstMediaEngine *raw = engine.get();
        raw->setOutputTap([meter = meter](qint64, const qint16 *s, int n) { meter->feed(s, n); });
        state->setMediaEngine(std::move(engine));
        return raw;
    }

    // Starts the workspace and waits for its realtime connection.
    bool startWorkspace() {
        state->start();
        return QTest::qWaitFor([&] { return state->connected(); }, 15000);
    }
};

// A server owned by `ownerToken`'s user with one voice channel; the ids as text.
struct Channel {
    QString serverId;
    QString voiceId;
};

inline std::optional<Channel> createVoiceChannel(ReferenceService &service,
                                                 const QString &ownerToken, int maxUsers = 8) {
    const auto server = service.post(u"/servers"_s, {{u"name"_s, u"Bench"_s}}, ownerToken);
    if (!server)
        return std::nullopt;
    Channel channel{QString::number(server->value(u"id"_s).toInteger()), {}};
    const auto vc = service.post(u"/servers/%1/voice-channels"_s.arg(channel.serverId),
                                 {{u"name"_s, u"Ses"_s}, {u"maxUsers"_s, maxUsers}}, ownerToken);
    if (!vc)
        return std::nullopt;
    channel.voiceId = QString::number(vc->value(u"id"_s).toInteger());
    return channel;
}

// The owner befriends the user and invites them to the channel's server.
inline bool admit(ReferenceService &service, const Channel &channel, const QString &ownerName,
                  const QString &ownerToken, const QString &name, const QString &token) {
    return service.post(u"/friends/request"_s, {{u"username"_s, name}}, ownerToken) &&
           service.post(u"/friends/accept"_s, {{u"username"_s, ownerName}}, token) &&
           service.post(u"/servers/%1/invite"_s.arg(channel.serverId), {{u"username"_s, name}},
                        ownerToken);
}

} // namespace voicebench
