#include "voice_mesh_roles.h"

#include "session/realtime/socket_io_client.h"
#include "voice/voice_host.h"
#include "voice_bench_members.h"

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace voicebench {

namespace {

// A member that only answers: a voice session with its own engine on the realtime
// connection, without the handler that would make it call the members already present.
class AnsweringMember final : public VoiceHost {
public:
    AnsweringMember(const QUrl &url, const QJsonObject &account)
        : _engine(loopbackEngineConfig()),
          _socket(url, QJsonObject{{u"token"_s, account.value(u"token"_s).toString()}}) {
        _settings.selectedMicId = u"synthetic-tone-%1"_s.arg(account.value(u"tone"_s).toInt());
        voice.setHost(this);
        _socket.on(u"voice_channel_update"_s,
                   [this](const QJsonValue &v) { voice.onVoiceChannelUpdate(v); });
        _socket.on(u"voice_user_left"_s, [this](const QJsonValue &v) { voice.onVoiceUserLeft(v); });
        _socket.on(u"webrtc_signal"_s, [this](const QJsonValue &v) { voice.onWebrtcSignal(v); });
    }

    bool connected() const { return _socket.isConnected(); }

    void emitVoiceEvent(const QString &event, const QJsonObject &payload) override {
        _socket.emitEvent(event, payload);
    }
    void voiceToast(const QString &text, bool ok) override {
        if (!ok)
            std::fprintf(stderr, "member: %s\n", qPrintable(text));
    }
    bool workspaceShown() const override { return true; }
    MediaEngine *mediaEngine() override { return &_engine; }
    UserSettings *userSettings() override { return &_settings; }
    void saveSettings() override {}
    QCoro::Task<std::optional<QString>> chooseMicrophone(QPointF, QList<MediaDeviceInfo>,
                                                         QString) override {
        co_return std::nullopt;
    }

private:
    GstMediaEngine _engine;
    UserSettings _settings;

public:
    VoiceSession voice;

private:
    SocketIoClient _socket;
};

} // namespace

int runMembers(QApplication &app) {
    const QJsonObject setup = readSetup();
    const QUrl url(setup.value(u"url"_s).toString());
    const QString voiceId = setup.value(u"voiceId"_s).toString();
    const QJsonArray accounts = setup.value(u"members"_s).toArray();
    std::vector<std::unique_ptr<AnsweringMember>> members;
    for (const QJsonValue &account : accounts)
        members.push_back(std::make_unique<AnsweringMember>(url, account.toObject()));
    for (auto &m : members) {
        if (!QTest::qWaitFor([&] { return m->connected(); }, 15000)) {
            emitLine({{u"event"_s, u"failed"_s}, {u"why"_s, u"no realtime connection"_s}});
            return 1;
        }
        QCoro::waitFor(m->voice._joinVoice(voiceId, u"Ses"_s));
    }
    const QString key = u"vc:"_s + voiceId;
    const bool listed = QTest::qWaitFor(
        [&] {
            return members.front()->voice.voiceUsers().value(key).toStringList().size() ==
                   qsizetype(members.size());
        },
        15000);
    emitLine({{u"event"_s, listed ? u"ready"_s : u"failed"_s}});
    return serveLines(
        app, [](const QJsonObject &) {},
        [&] {
            for (auto &m : members)
                QCoro::waitFor(m->voice._leaveVoice());
            members.clear();
            app.quit();
        });
}

int runClient(QApplication &app) {
    const QJsonObject setup = readSetup();
    Member client;
    client.setAccount(setup.value(u"name"_s).toString(), setup.value(u"token"_s).toString(),
                      setup.value(u"tone"_s).toInt());
    GstMediaEngine *engine = client.openWorkspace(QUrl(setup.value(u"url"_s).toString()));
    QList<int> tones;
    for (const QJsonValue &tone : setup.value(u"hear"_s).toArray())
        tones.append(tone.toInt());
    const auto hearsAll = [&] {
        return std::all_of(tones.cbegin(), tones.cend(),
                           [&](int hz) { return client.meter->hears(hz); });
    };
    if (!client.startWorkspace()) {
        emitLine({{u"event"_s, u"failed"_s}, {u"why"_s, u"no realtime connection"_s}});
        return 1;
    }
    QCoro::waitFor(
        client.state->voice()->_joinVoice(setup.value(u"voiceId"_s).toString(), u"Ses"_s));
    const bool hearing = QTest::qWaitFor(hearsAll, 60000);
    emitLine({{u"event"_s, hearing ? u"hearing"_s : u"failed"_s},
              {u"peers"_s, client.state->voice()->peerNames().size()}});

    const auto meter = client.meter;
    return serveLines(
        app,
        [&](const QJsonObject &command) {
            const QString what = command.value(u"cmd"_s).toString();
            if (what == u"quiet"_s) {
                engine->setOutputTap({});
                emitLine({{u"event"_s, u"quiet"_s}});
            } else if (what == u"check"_s) {
                meter->clear();
                engine->setOutputTap(
                    [meter](qint64, const qint16 *s, int n) { meter->feed(s, n); });
                emitLine({{u"event"_s, u"check"_s}, {u"ok"_s, QTest::qWaitFor(hearsAll, 5000)}});
            }
        },
        [&] {
            QCoro::waitFor(client.state->voice()->_leaveVoice());
            client.state.reset();
            app.quit();
        });
}

} // namespace voicebench
