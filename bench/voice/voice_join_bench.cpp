// Join to first audio: eight of our workspaces join one voice channel of the reference
// service one after another (GStreamer engine, synthetic tones, loopback ICE). For the 2nd
// and the 8th member it prints the time from the click (the join) until that member hears
// the first member's tone, and exits non-zero when a goal is missed.
#include "voice_bench_members.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using voicebench::Member;

namespace {

// Goals, in milliseconds, for the 2nd and the 8th member.
constexpr qint64 goalSecondMs = 1000;
constexpr qint64 goalEighthMs = 2000;

} // namespace

int main(int argc, char **argv) {
    qputenv("TAVRI_FAKE_AUDIO", "1");
    qputenv("TAVRI_STUN_SERVER", "");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        const QString name = u"bench%1"_s.arg(i + 1);
        m->setAccount(name, service.createUser(name), tones[i]);
        m->openWorkspace(service.url());
        members.push_back(std::move(m));
    }
    Member &owner = *members.front();
    const auto channel = voicebench::createVoiceChannel(service, owner.token);
    if (!channel)
        return 2;
    for (auto &m : members) {
        if (m.get() != &owner &&
            !voicebench::admit(service, *channel, owner.name, owner.token, m->name, m->token))
            return 2;
        if (!m->startWorkspace())
            return 2;
    }

    bool missed = false;
    for (int i = 0; i < int(members.size()); ++i) {
        Member &m = *members[i];
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(m.state->voice()->_joinVoice(channel->voiceId, u"Ses"_s));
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
