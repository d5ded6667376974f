// Join to first audio: eight of our workspaces join one voice channel of the reference
// service one after another (GStreamer engine, synthetic tones, loopback ICE). For the 2nd
// and the 8th member it prints the time from the click (the join) until that member hears
// the first member's tone, and exits non-zero when a goal is missed.
#include "media_test_support.h"
#include "memory_storage.h"
#include "reference_service.h"
#include "workspace/home_screen_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Member {
    QString name;
    int toneHz = 0;
    QString token;
    MemoryStorage storage;
    UserSettings settings;
    std::shared_ptr<mediatest::ToneMeter> meter = std::make_shared<mediatest::ToneMeter>();
    std::unique_ptr<HomeScreenState> state;
};

// Goals, in milliseconds, for the 2nd and the 8th member.
constexpr qint64 goalSecondMs = 1000;
constexpr qint64 goalEighthMs = 2000;

} // namespace

int main(int argc, char **argv) {
    qputenv("TAVRI_FAKE_AUDIO", "1");
    qputenv("TAVRI_STUN_SERVER", "");
    QApplication app(argc, argv);
    if (const QString why = ReferenceService::unavailableReason(); !why.isEmpty()) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(why));
        return 2;
    }
    ReferenceService service;
    if (!service.start())
        return 2;

    std::vector<std::unique_ptr<Member>> members;
    const QList<int> tones{440, 560, 700, 860, 1000, 1200, 1400, 1600};
    for (int i = 0; i < tones.size(); ++i) {
        auto m = std::make_unique<Member>();
        m->name = u"bench%1"_s.arg(i + 1);
        m->toneHz = tones[i];
        m->token = service.createUser(m->name);
        m->storage.values = {
            {u"token"_s, m->token}, {u"username"_s, m->name}, {u"isAdmin"_s, u"false"_s}};
        m->settings.selectedMicId = u"synthetic-tone-%1"_s.arg(m->toneHz);
        m->state = std::make_unique<HomeScreenState>();
        m->state->setStorage(&m->storage);
        m->state->setServiceUrl(service.url());
        m->state->setSettings(&m->settings);
        MediaEngineConfig config;
        config.syntheticAudio = true;
        config.iceLocalAddresses = {u"127.0.0.1"_s};
        auto engine = std::make_unique<GstMediaEngine>(config);
        engine->setOutputTap(
            [meter = m->meter](qint64, const qint16 *s, int n) { meter->feed(s, n); });
        m->state->setMediaEngine(std::move(engine));
        members.push_back(std::move(m));
    }
    Member &owner = *members.front();
    const auto server = service.post(u"/servers"_s, {{u"name"_s, u"Bench"_s}}, owner.token);
    if (!server)
        return 2;
    const QString serverId = QString::number(server->value(u"id"_s).toInteger());
    const auto vc = service.post(u"/servers/%1/voice-channels"_s.arg(serverId),
                                 {{u"name"_s, u"Ses"_s}, {u"maxUsers"_s, 8}}, owner.token);
    if (!vc)
        return 2;
    const QString voiceId = QString::number(vc->value(u"id"_s).toInteger());
    for (auto &m : members) {
        if (m.get() != &owner &&
            (!service.post(u"/friends/request"_s, {{u"username"_s, m->name}}, owner.token) ||
             !service.post(u"/friends/accept"_s, {{u"username"_s, owner.name}}, m->token) ||
             !service.post(u"/servers/%1/invite"_s.arg(serverId), {{u"username"_s, m->name}},
                           owner.token)))
            return 2;
        m->state->start();
        if (!QTest::qWaitFor([&] { return m->state->connected(); }, 15000))
            return 2;
    }

    bool missed = false;
    for (int i = 0; i < int(members.size()); ++i) {
        Member &m = *members[i];
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(m.state->voice()->_joinVoice(voiceId, u"Ses"_s));
        if (i == 0)
            continue;
        const bool heard = QTest::qWaitFor([&] { return m.meter->hears(owner.toneHz); }, 20000);
        const qint64 ms = clock.elapsed();
        if (i == 1 || i == 7) {
            const qint64 goal = i == 1 ? goalSecondMs : goalEighthMs;
            const bool ok = heard && ms <= goal;
            missed = missed || !ok;
            std::printf("join to first audio, member %d: %s%lld ms (goal: under %lld ms) %s\n",
                        i + 1, heard ? "" : "never heard after ", static_cast<long long>(ms),
                        static_cast<long long>(goal), ok ? "ok" : "MISSED");
        } else if (!heard) {
            std::printf("member %d never heard the first member\n", i + 1);
            missed = true;
        }
    }
    for (auto &m : members)
        QCoro::waitFor(m->state->voice()->_leaveVoice());
    members.clear();
    return missed ? 1 : 0;
}
