/*
 * Implements the two child processes of a voice call measurement: one holds all the other members,
 * the second is the client being measured. Each reads its setup, joins the channel, reports an
 * event line and then serves commands until told to finish. The members answer "count" with
 * running packet totals. The client expects "quiet" before "check": the first stops its metering
 * and takes a packet baseline, the second turns the growth since then into rates and listens again
 * for the expected tones.
 */
#include "voice_mesh_roles.h"

#include "session/realtime/socket_io_client.h"
#include "voice/voice_host.h"
#include "voice_bench_members.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace voicebench {

namespace {

// A member's engine as in a full mesh of meshPeers + 1, where it would send to meshPeers
// connections (here it holds one, to the client).
MediaEngineConfig meshConfig(int meshPeers) {
    MediaEngineConfig config = loopbackEngineConfig();
    // The engine compares the threshold with its own connections, and here it has just one. The
    // decision is therefore made from the pretended mesh size: with a threshold of 4, seven peers
    // give 1, so the single connection already reaches it, while one peer gives 0.
    const int threshold = config.longFramesFromPeers;
    config.longFramesFromPeers = threshold > 0 && meshPeers >= threshold ? 1 : 0;
    return config;
}

// A member that only answers: a voice session with its own engine on the realtime
// connection, without the handler that would make it call the members already present.
class AnsweringMember final : public VoiceHost {
public:
    AnsweringMember(const QUrl &url, const QJsonObject &account, int meshPeers)
        : _engine(meshConfig(meshPeers)),
          _socket(url, QJsonObject{{u"token"_s, account.value(u"token"_s).toString()}}) {
        _settings.loadMic(u"synthetic-tone-%1"_s.arg(account.value(u"tone"_s).toInt()), QString());
        if (account.value(u"muted"_s).toBool()) {
            // Push-to-talk with its key up: the join starts muted.
            _settings.loadPttEnabled(true);
            _settings.loadPttKeyCode(0x56);
        }
        voice.setHost(this);
        // Just these three events reach the session. Since members never call those already
        // present, each ends up connected to the client alone, which joins last and calls them.
        _socket.on(u"voice_channel_update"_s,
                   [this](const QJsonValue &v) { voice.onVoiceChannelUpdate(v); });
        _socket.on(u"voice_user_left"_s, [this](const QJsonValue &v) { voice.onVoiceUserLeft(v); });
        _socket.on(u"webrtc_signal"_s, [this](const QJsonValue &v) { voice.onWebrtcSignal(v); });
    }

    bool connected() const { return _socket.isConnected(); }
    // Sum over all received streams since the engine began. It is a running total, so a caller
    // gets a rate from the difference of two readings.
    uint64_t received() const {
        uint64_t total = 0;
        for (const JitterBuffer::Stats &stats : _engine.receiveStats())
            total += stats.received;
        return total;
    }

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
    QCoro::Task<std::optional<QString>> chooseMicrophone(QPointF, QList<MediaDeviceInfo>,
                                                         QString) override {
        // Nobody is there to pick a device, so the answer is always no choice.
        co_return std::nullopt;
    }

private:
    // Declaration order matters: members are destroyed in reverse, so the socket, whose handlers
    // capture this, goes first, then the session, and the settings and engine that the session
    // gets through the host go last.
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
    // The mesh size passed is the number of accounts: with the client added, every member of a
    // full mesh would send to that many others. All sockets are created before the first wait, so
    // they can connect side by side.
    for (const QJsonValue &account : accounts)
        members.push_back(
            std::make_unique<AnsweringMember>(url, account.toObject(), int(accounts.size())));
    for (auto &m : members) {
        if (!QTest::qWaitFor([&] { return m->connected(); }, 15000)) {
            emitLine({{u"event"_s, u"failed"_s}, {u"why"_s, u"no realtime connection"_s}});
            return 1;
        }
        QCoro::waitFor(m->voice._joinVoice(voiceId, u"Ses"_s));
    }
    const QString key = u"vc:"_s + voiceId;
    // Joining is not enough to be ready: the first member's user list must show every member, so
    // the client finds them all present when it joins.
    const bool listed = QTest::qWaitFor(
        [&] {
            return members.front()->voice.voiceUsers().value(key).toStringList().size() ==
                   qsizetype(members.size());
        },
        15000);
    emitLine({{u"event"_s, listed ? u"ready"_s : u"failed"_s}});
    return serveLines(
        app,
        [&](const QJsonObject &command) {
            // Packets each member has received so far (all of them from the client).
            if (command.value(u"cmd"_s).toString() != u"count"_s)
                return;
            QJsonArray counts;
            for (auto &m : members)
                counts.append(double(m->received()));
            emitLine({{u"event"_s, u"count"_s}, {u"counts"_s, counts}});
        },
        [&] {
            // Everyone leaves while the sockets still exist, and the members are destroyed before
            // the event loop ends.
            for (auto &m : members)
                QCoro::waitFor(m->voice._leaveVoice());
            members.clear();
            app.quit();
        });
}

namespace {

// The client's ears: its output, from the engine's tap or from the speaker's monitor.
class OutputMeter {
public:
    OutputMeter(GstMediaEngine *engine, std::shared_ptr<mediatest::ToneMeter> meter,
                QString monitor)
        : _engine(engine), _meter(std::move(meter)), _monitor(std::move(monitor)) {}

    void start() {
        // Forgets tones heard earlier, so that a later hears() rests on sound from after this
        // start.
        _meter->clear();
        if (_monitor.isEmpty()) {
            // The tap holds its own share of the meter, so the meter outlives any callback still
            // set.
            _engine->setOutputTap(
                [meter = _meter](qint64, const qint16 *s, int n) { meter->feed(s, n); });
            return;
        }
        _recorder = std::make_unique<QProcess>();
        // The recorder must not outlive a client that is killed.
        _recorder->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(_recorder.get(), &QProcess::readyReadStandardOutput, [this] {
            _pending += _recorder->readAllStandardOutput();
            // A read from the pipe can end in the middle of a 16-bit sample. Only whole samples
            // are fed and the odd byte waits for the next read: 1921 bytes give 960 samples and
            // leave 1.
            const qsizetype whole = _pending.size() & ~qsizetype(1);
            _meter->feed(reinterpret_cast<const qint16 *>(_pending.constData()), int(whole / 2));
            _pending.remove(0, whole);
        });
        _recorder->start(u"parec"_s,
                         {u"--device="_s + _monitor, u"--raw"_s, u"--format=s16le"_s,
                          u"--rate=48000"_s, u"--channels=1"_s, u"--latency-msec=20"_s});
    }

    void stop() {
        if (_monitor.isEmpty()) {
            _engine->setOutputTap({});
        } else if (_recorder) {
            // The recorder is dropped after it ends, so a second stop() does nothing and the next
            // start() creates a new one.
            _recorder->kill();
            _recorder->waitForFinished();
            _recorder.reset();
        }
    }

private:
    GstMediaEngine *_engine;
    std::shared_ptr<mediatest::ToneMeter> _meter;
    QString _monitor;
    std::unique_ptr<QProcess> _recorder;
    QByteArray _pending;
};

// One total per stream, in the order the engine lists them; "check" pairs two such lists by
// position.
std::vector<uint64_t> receivedCounts(const GstMediaEngine *engine) {
    std::vector<uint64_t> counts;
    for (const JitterBuffer::Stats &stats : engine->receiveStats())
        counts.push_back(stats.received);
    return counts;
}

} // namespace

int runClient(QApplication &app) {
    const QJsonObject setup = readSetup();
    Member client;
    client.setAccount(setup.value(u"name"_s).toString(), setup.value(u"token"_s).toString(),
                      setup.value(u"tone"_s).toInt());
    const QJsonObject pulse = setup.value(u"pulse"_s).toObject();
    if (!pulse.isEmpty()) {
        client.settings.loadMic(pulse.value(u"mic"_s).toString(), QString());
        client.settings.loadSpeaker(pulse.value(u"speaker"_s).toString(), QString());
    }
    GstMediaEngine *engine =
        client.openWorkspace(QUrl(setup.value(u"url"_s).toString()),
                             pulse.isEmpty() ? loopbackEngineConfig() : pulseEngineConfig());
    // Without a pulse setup the monitor name is empty, which makes the meter use the engine's tap.
    OutputMeter ears(engine, client.meter, pulse.value(u"monitor"_s).toString());
    QList<int> tones;
    for (const QJsonValue &tone : setup.value(u"hear"_s).toArray())
        tones.append(tone.toInt());
    // True at once when no tones are expected, as when the client is the only one who talks; the
    // peer count then decides alone.
    const auto hearsAll = [&] {
        return std::all_of(tones.cbegin(), tones.cend(),
                           [&](int hz) { return client.meter->hears(hz); });
    };
    if (!client.startWorkspace()) {
        emitLine({{u"event"_s, u"failed"_s}, {u"why"_s, u"no realtime connection"_s}});
        return 1;
    }
    // The settings the service keeps were loaded at start; these devices are the bench's.
    if (!pulse.isEmpty()) {
        client.settings.loadMic(pulse.value(u"mic"_s).toString(), QString());
        client.settings.loadSpeaker(pulse.value(u"speaker"_s).toString(), QString());
    }
    VoiceSession *voice = client.state->voice();
    QCoro::waitFor(voice->_joinVoice(setup.value(u"voiceId"_s).toString(), u"Ses"_s));
    // The call flips the state, so it is made only when the current state differs from the wanted
    // one.
    if (setup.value(u"muted"_s).toBool() != voice->muted())
        voice->_toggleMute();
    ears.start();
    const int expectedPeers = setup.value(u"peers"_s).toInt();
    const bool hearing = QTest::qWaitFor(
        [&] { return voice->peerNames().size() == expectedPeers && hearsAll(); }, 60000);
    // A failure is reported but the process goes on serving, so it still leaves the channel
    // properly when told to finish.
    emitLine({{u"event"_s, hearing ? u"hearing"_s : u"failed"_s},
              {u"peers"_s, voice->peerNames().size()},
              {u"muted"_s, voice->muted()}});

    std::vector<uint64_t> countsAtQuiet;
    QElapsedTimer sinceQuiet;
    return serveLines(
        app,
        [&](const QJsonObject &command) {
            const QString what = command.value(u"cmd"_s).toString();
            if (what == u"quiet"_s) {
                // Metering stops before the baseline is taken, so its cost stays out of the CPU
                // windows that follow.
                ears.stop();
                countsAtQuiet = receivedCounts(engine);
                sinceQuiet.start();
                emitLine({{u"event"_s, u"quiet"_s}});
            } else if (what == u"check"_s) {
                // Counts and elapsed time are read before the listening test, whose wait of up to
                // 5 s would otherwise stretch the period.
                const std::vector<uint64_t> counts = receivedCounts(engine);
                const double seconds = double(sinceQuiet.elapsed()) / 1000;
                QJsonArray rates;
                for (size_t i = 0; i < counts.size(); ++i) {
                    // A stream that appeared after "quiet" has no baseline and counts from 0. With
                    // 1600 new packets in 32 s the rate is 50.
                    const uint64_t before = i < countsAtQuiet.size() ? countsAtQuiet[i] : 0;
                    rates.append(seconds > 0 ? double(counts[i] - before) / seconds : 0.0);
                }
                ears.start();
                // The meter was just cleared, so every expected tone has to be heard afresh within
                // 5 s.
                const bool ok = QTest::qWaitFor(hearsAll, 5000);
                ears.stop();
                emitLine({{u"event"_s, u"check"_s}, {u"ok"_s, ok}, {u"packetRates"_s, rates}});
            }
        },
        [&] {
            ears.stop();
            // The session was obtained from client.state, so leaving has to finish before that
            // state is released.
            QCoro::waitFor(voice->_leaveVoice());
            client.state.reset();
            app.quit();
        });
}

} // namespace voicebench
