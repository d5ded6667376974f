#include "voice_pulse_member.h"

#include "voice_bench_child.h"
#include "voice_bench_members.h"

#include <QJsonObject>
#include <QMetaEnum>

using namespace Qt::Literals::StringLiterals;

namespace voicebench {

namespace {

constexpr int kConnectTimeoutMs = 30000;
constexpr int kListedTimeoutMs = 20000;

QString stateName(const PeerConnection *pc) {
    if (!pc)
        return u"none"_s;
    return QString::fromLatin1(
        QMetaEnum::fromType<PeerConnection::State>().valueToKey(int(pc->connectionState())));
}

} // namespace

int runPulseMember(QApplication &app) {
    const QJsonObject setup = readSetup();
    Member member;
    member.setAccount(setup.value(u"name"_s).toString(), setup.value(u"token"_s).toString(), 0);
    member.settings.loadMic(setup.value(u"microphone"_s).toString(), QString());
    member.settings.loadSpeaker(setup.value(u"speaker"_s).toString(), QString());
    member.openWorkspace(QUrl(setup.value(u"url"_s).toString()), pulseEngineConfig());
    member.state->start();
    if (!QTest::qWaitFor([&] { return member.state->connected(); }, kConnectTimeoutMs)) {
        emitLine({{u"event"_s, u"failed"_s}, {u"why"_s, u"no realtime connection"_s}});
        return 1;
    }
    emitLine({{u"event"_s, u"connected"_s}});

    VoiceSession *voice = member.state->voice();
    const QString voiceId = setup.value(u"voiceId"_s).toString();
    const QString key = u"vc:"_s + voiceId;
    // Whether the service's occupancy of the channel, as this member last heard it, lists it.
    const auto listed = [&] {
        return voice->voiceUsers().value(key).toStringList().contains(member.name);
    };
    return serveLines(
        app,
        [&](const QJsonObject &command) {
            const QString what = command.value(u"cmd"_s).toString();
            if (what == u"join"_s) {
                QCoro::waitFor(voice->_joinVoice(voiceId, u"Ses"_s));
                if (!voice->inVoice())
                    emitLine({{u"event"_s, u"failed"_s},
                              {u"why"_s, u"the join did not take (no microphone?)"_s}});
                else if (!QTest::qWaitFor(listed, kListedTimeoutMs))
                    emitLine({{u"event"_s, u"failed"_s},
                              {u"why"_s, u"the service does not list the member"_s}});
                else
                    emitLine({{u"event"_s, u"joined"_s}});
            } else if (what == u"leave"_s) {
                QCoro::waitFor(voice->_leaveVoice());
                if (voice->inVoice() ||
                    !QTest::qWaitFor([&] { return !listed(); }, kListedTimeoutMs))
                    emitLine({{u"event"_s, u"failed"_s},
                              {u"why"_s, u"the service still lists the member"_s}});
                else
                    emitLine({{u"event"_s, u"left"_s}});
            } else if (what == u"peers"_s) {
                QJsonObject states;
                for (const QString &name : voice->peerNames())
                    states.insert(name, stateName(voice->peerOf(name)));
                emitLine({{u"event"_s, u"peers"_s}, {u"states"_s, states}});
            }
        },
        [&] {
            QCoro::waitFor(voice->_leaveVoice());
            member.state.reset();
            app.quit();
        });
}

} // namespace voicebench
