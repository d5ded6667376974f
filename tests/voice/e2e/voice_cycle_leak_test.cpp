// Fifty joins and leaves of a voice channel in which one member stays, our workspaces on the
// GStreamer engine, through the reference service. Every cycle must really connect (one
// side hears the other's tone) and end with the staying member seeing the leave; then both
// pipelines hold again what they held before. Between the 10th and the 50th cycle no
// element, pad or thread is added and the resident memory stays within a bound; once the
// workspaces are gone, GStreamer's leaks tracer (enabled for this test by the environment)
// sees no element or pad alive and the threads are back to where they started.
#include "leak_probe.h"
#include "media_test_support.h"
#include "memory_storage.h"
#include "reference_service.h"
#include "test_skip.h"
#include "workspace/home_screen_state.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdio>
#include <gst/gst.h>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using mediatest::waitUntil;

namespace {

constexpr int cycles = 50;
constexpr int firstCheckpoint = 10;
// The service takes ten quick joins from one account, then one every two seconds, and
// refuses the others. So the joining side is played in turn by five accounts, each with a
// workspace and an engine of its own, each joining ten times: every join is taken at
// once, and the process still goes through fifty joins and leaves, on both sides.
constexpr std::array<int, 5> guestTones{660, 760, 880, 1000, 1100};
// Each engine keeps three echo probes on its output for the echo canceller, and a probe
// that no canceller reads holds the last 1 MiB of audio played (GStreamer's limit), about
// 11 s at 48 kHz mono. The cycles start once every output has played more than that, so
// the memory figures show what the cycles add rather than those buffers filling up.
constexpr qint64 probesFullMs = 12000;
// Resident memory that the 40 cycles after the first checkpoint may add: 200 KiB a cycle.
// While connected, a guest and the host's connection to it hold about 1.6 MiB of heap more
// than the idle pair (the test prints the figure), besides the stacks of their streaming
// threads: the guest's capture chain (tone, echo and noise processing, Opus encoder) and a
// webrtcbin on each side (ICE agent, DTLS, SRTP, RTP session, jitter buffer, Opus
// decoder). Left behind each cycle, that is over 60 MiB in 40 cycles; a sound run adds
// 2 to 3 MiB of allocator and GLib caches.
constexpr qint64 maxGrowthBytes = 8 * 1024 * 1024;
// AddressSanitizer's allocator keeps freed memory in quarantine and reports no heap
// figures, so a sanitizer build checks everything but the memory.
#ifdef __SANITIZE_ADDRESS__
constexpr bool memoryMeasured = false;
#else
constexpr bool memoryMeasured = true;
#endif
// Idle threads that GLib's and Qt's pools may keep for reuse after everything ended.
constexpr int threadSlack = 2;
constexpr int connectMs = 20000;
constexpr int settleMs = 15000;

struct Member {
    QString name;
    int toneHz = 0;
    QString token;
    MemoryStorage storage;
    UserSettings settings;
    std::shared_ptr<mediatest::ToneMeter> meter = std::make_shared<mediatest::ToneMeter>();
    std::unique_ptr<HomeScreenState> state;
    GstMediaEngine *engine = nullptr; // owned by the workspace
    QStringList idle;                 // the pipeline between two cycles
    int toastsShown = 0;

    VoiceSession *voice() const { return state->voice(); }
    bool hears(const Member &other) const { return meter->hears(other.toneHz); }
    QStringList pipeline() const {
        QStringList factories = engine->elementFactories();
        factories.sort();
        return factories;
    }
    // Toasts asked for so far: those that came up and those still waiting their turn.
    int toastsRequested() const { return toastsShown + state->toasts()->pending(); }
};

struct Checkpoint {
    qint64 rss = 0;
    qint64 heap = 0;
    int threads = 0;
    QStringList live;
};

double mib(qint64 bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

class VoiceCycleLeakTest : public QObject {
    Q_OBJECT

    ReferenceService service;
    QString serverId;
    QString voiceKey;

    // An account on the service whose microphone is a tone of its own.
    std::unique_ptr<Member> account(const QString &name, int toneHz) {
        auto m = std::make_unique<Member>();
        m->name = name;
        m->toneHz = toneHz;
        m->token = service.createUser(name);
        m->storage.values = {
            {u"token"_s, m->token}, {u"username"_s, name}, {u"isAdmin"_s, u"false"_s}};
        m->settings.loadMic(u"synthetic-tone-%1"_s.arg(toneHz), QString());
        m->settings.loadSpeaker(u"synthetic-output-1"_s, QString());
        return m;
    }

    // The member's workspace on an engine of its own, its output measured; then started.
    bool open(Member *m) {
        m->state = std::make_unique<HomeScreenState>();
        m->state->setStorage(&m->storage);
        m->state->setServiceUrl(service.url());
        m->state->setSettings(&m->settings);
        MediaEngineConfig config;
        config.syntheticAudio = true;
        config.stunServer.clear();
        config.iceLocalAddresses = {u"127.0.0.1"_s};
        auto engine = std::make_unique<GstMediaEngine>(config);
        m->engine = engine.get();
        engine->setOutputTap(
            [meter = m->meter](qint64, const qint16 *s, int n) { meter->feed(s, n); });
        m->state->setMediaEngine(std::move(engine));
        connect(m->state->toasts(), &ToastQueue::currentChanged, this,
                [m] { m->toastsShown += m->state->toasts()->showing(); });
        m->state->start();
        return waitUntil([&] { return m->state->connected(); }, 15000);
    }

    bool makeChannel(const Member &owner) {
        const auto server = service.post(u"/servers"_s, {{u"name"_s, u"Döngü"_s}}, owner.token);
        if (!server)
            return false;
        serverId = QString::number(server->value(u"id"_s).toInteger());
        const auto vc = service.post(u"/servers/%1/voice-channels"_s.arg(serverId),
                                     {{u"name"_s, u"Sohbet"_s}, {u"maxUsers"_s, 4}}, owner.token);
        if (!vc)
            return false;
        voiceKey = u"vc:"_s + QString::number(vc->value(u"id"_s).toInteger());
        return true;
    }

    // The owner befriends the guest and invites it to the channel's server.
    bool admit(const Member &owner, const Member &guest) {
        return service.post(u"/friends/request"_s, {{u"username"_s, guest.name}}, owner.token) &&
               service.post(u"/friends/accept"_s, {{u"username"_s, owner.name}}, guest.token) &&
               service.post(u"/servers/%1/invite"_s.arg(serverId), {{u"username"_s, guest.name}},
                            owner.token);
    }

    void join(Member &m) { QCoro::waitFor(m.voice()->_joinVoice(voiceKey.mid(3), u"Sohbet"_s)); }

    QStringList occupancy(const Member &m) const {
        return m.voice()->voiceUsers().value(voiceKey).toStringList();
    }

    // One cycle: the guest joins; the host hears the guest or the guest the host, whichever
    // comes first; the guest leaves; the host sees it go; both pipelines are back to idle.
    // With `connectedHeap`, the heap in use while the two are connected goes there.
    bool cycle(Member &host, Member &guest, QString *why, qint64 *connectedHeap = nullptr) {
        // A join that the service refuses comes back as a failure toast.
        const int toastsBefore = guest.toastsRequested();
        host.meter->clear();
        guest.meter->clear();
        join(guest);
        if (!guest.voice()->inVoice()) {
            *why = guest.name + u" did not join"_s;
            return false;
        }
        const bool heard = waitUntil(
            [&] {
                return guest.toastsRequested() > toastsBefore || host.hears(guest) ||
                       guest.hears(host);
            },
            connectMs);
        if (guest.toastsRequested() > toastsBefore) {
            *why = u"%1 was told: %2"_s.arg(guest.name, guest.state->toasts()->text());
            return false;
        }
        if (!heard) {
            *why = u"no audio between %1 and %2 (%3 connection(s) at %1, occupancy %4)"_s.arg(
                host.name, guest.name, QString::number(host.voice()->peerNames().size()),
                occupancy(host).join(u", "_s));
            return false;
        }
        if (!waitUntil(
                [&] {
                    return occupancy(host) == QStringList{host.name, guest.name};
                },
                settleMs)) {
            *why = u"the occupancy at %1 is %2"_s.arg(host.name, occupancy(host).join(u", "_s));
            return false;
        }
        if (connectedHeap)
            *connectedHeap = leakprobe::heapInUseBytes();

        QCoro::waitFor(guest.voice()->_leaveVoice());
        if (guest.voice()->inVoice() || guest.voice()->localStream()) {
            *why = guest.name + u" is still in voice after leaving"_s;
            return false;
        }
        if (!waitUntil(
                [&] {
                    return !host.voice()->peerOf(guest.name) &&
                           occupancy(host) == QStringList{host.name};
                },
                settleMs)) {
            *why = u"%1 did not see %2 leave (occupancy %3)"_s.arg(host.name, guest.name,
                                                                   occupancy(host).join(u", "_s));
            return false;
        }
        if (!waitUntil(
                [&] { return host.pipeline() == host.idle && guest.pipeline() == guest.idle; },
                settleMs)) {
            *why = u"pipelines not back to idle: %1 [%2], %3 [%4]"_s.arg(
                host.name, leakprobe::difference(host.idle, host.pipeline()).join(u", "_s),
                guest.name, leakprobe::difference(guest.idle, guest.pipeline()).join(u", "_s));
            return false;
        }
        return true;
    }

private slots:
    void initTestCase() {
        if (const QString why = ReferenceService::unavailableReason(); !why.isEmpty())
            TAVRI_SKIP(why);
        if (!leakprobe::leaksTracerActive())
            TAVRI_SKIP("run with GST_TRACERS=leaks to see the objects left behind");
        QVERIFY(service.start());
    }

    void fiftyJoinsAndLeavesLeaveNothingBehind() {
        QElapsedTimer total;
        total.start();
        auto host = account(u"kalan"_s, 440);
        QVERIFY(!host->token.isEmpty());
        QVERIFY(makeChannel(*host));
        std::vector<std::unique_ptr<Member>> guests;
        for (const int hz : guestTones) {
            guests.push_back(account(u"gelen%1"_s.arg(guests.size() + 1), hz));
            QVERIFY(!guests.back()->token.isEmpty());
            QVERIFY(admit(*host, *guests.back()));
        }
        const int threadsBefore = leakprobe::threadCount();

        QVERIFY(open(host.get()));
        for (auto &guest : guests) {
            QVERIFY(open(guest.get()));
            // The guest's engine starts its output as a join does, without a capture.
            mediatest::await(guest->engine->setAudioOutput(guest->settings.selectedSpeakerId()));
            guest->idle = guest->pipeline();
            QVERIFY(!guest->idle.isEmpty());
        }
        join(*host);
        QVERIFY(host->voice()->inVoice());
        QVERIFY(waitUntil([&] { return occupancy(*host) == QStringList{host->name}; }, settleMs));
        host->idle = host->pipeline();
        QVERIFY2(waitUntil(
                     [&] {
                         return std::all_of(guests.cbegin(), guests.cend(),
                                            [](const auto &g) {
                                                return g->meter->fedMs() >= probesFullMs;
                                            }) &&
                                host->meter->fedMs() >= probesFullMs;
                     },
                     4 * probesFullMs),
                 "the outputs do not play");

        Checkpoint first;
        qint64 connectedHeap = 0;
        qint64 cycleMsSum = 0;
        qint64 slowestMs = 0;
        for (int n = 1; n <= cycles; ++n) {
            Member &guest = *guests[(n - 1) % guests.size()];
            QElapsedTimer clock;
            clock.start();
            QString why;
            QVERIFY2(cycle(*host, guest, &why, n == firstCheckpoint ? &connectedHeap : nullptr),
                     qPrintable(u"cycle %1: %2"_s.arg(n).arg(why)));
            cycleMsSum += clock.elapsed();
            slowestMs = std::max(slowestMs, clock.elapsed());
            if (n == firstCheckpoint) {
                first = {leakprobe::residentBytes(), leakprobe::heapInUseBytes(),
                         leakprobe::threadCount(), leakprobe::liveElementsAndPads()};
                std::printf("after cycle %d: resident %.1f MiB, heap in use %.1f MiB, %d "
                            "threads, %lld live elements and pads; a connected guest holds "
                            "%.1f MiB more heap\n",
                            n, mib(first.rss), mib(first.heap), first.threads,
                            static_cast<long long>(first.live.size()),
                            mib(connectedHeap - first.heap));
            }
        }
        const qint64 rss = leakprobe::residentBytes();
        const qint64 heap = leakprobe::heapInUseBytes();
        std::printf("after cycle %d: resident %.1f MiB (%+.2f MiB since cycle %d, bound %.1f "
                    "MiB), heap in use %.1f MiB (%+.2f MiB), %d threads\n",
                    cycles, mib(rss), mib(rss - first.rss), firstCheckpoint, mib(maxGrowthBytes),
                    mib(heap), mib(heap - first.heap), leakprobe::threadCount());
        std::printf("cycle (join, first audio, leave, pipelines idle): %lld ms on average, "
                    "slowest %lld ms\n",
                    static_cast<long long>(cycleMsSum / cycles), static_cast<long long>(slowestMs));

        // Between the checkpoints every cycle dropped what it made.
        const auto typesAtFirst = leakprobe::countByType(first.live);
        QStringList grown;
        const bool noneAdded = waitUntil(
            [&] {
                grown = leakprobe::growth(typesAtFirst,
                                          leakprobe::countByType(leakprobe::liveElementsAndPads()));
                return grown.isEmpty();
            },
            settleMs);
        QVERIFY2(noneAdded,
                 qPrintable(u"elements or pads added since cycle %1: %2"_s.arg(firstCheckpoint)
                                .arg(grown.join(u", "_s))));
        QVERIFY2(waitUntil([&] { return leakprobe::threadCount() <= first.threads + threadSlack; },
                           30000),
                 qPrintable(u"%1 threads after cycle %2, %3 after cycle %4"_s.arg(first.threads)
                                .arg(firstCheckpoint)
                                .arg(leakprobe::threadCount())
                                .arg(cycles)));
        if (!memoryMeasured)
            std::printf("memory growth not checked: built with AddressSanitizer\n");
        QVERIFY2(!memoryMeasured || rss - first.rss <= maxGrowthBytes,
                 qPrintable(u"resident memory grew by %1 MiB in %2 cycles"_s
                                .arg(mib(rss - first.rss), 0, 'f', 1)
                                .arg(cycles - firstCheckpoint)));

        // The workspaces go, the host still in the channel, as at a logout.
        guests.clear();
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // An element of the test's own shows that the tracer does see what is alive.
        GstElement *witness = gst_element_factory_make("fakesink", "witness");
        GstElement *other = gst_element_factory_make("fakesink", "other");
        QVERIFY(leakprobe::liveElementsAndPads(witness).contains(u"GstFakeSink other"_s));
        gst_object_unref(other);
        QStringList left;
        const bool nothingLeft = waitUntil(
            [&] {
                left = leakprobe::liveElementsAndPads(witness);
                return left.isEmpty();
            },
            settleMs);
        gst_object_unref(witness);
        QVERIFY2(nothingLeft, qPrintable(u"alive after teardown: "_s + left.join(u", "_s)));
        QVERIFY2(
            waitUntil([&] { return leakprobe::threadCount() <= threadsBefore + threadSlack; },
                      30000),
            qPrintable(
                u"%1 threads before, %2 after"_s.arg(threadsBefore).arg(leakprobe::threadCount())));
        std::printf("teardown: nothing alive, %d threads (%d before the workspaces); whole "
                    "test %lld ms\n",
                    leakprobe::threadCount(), threadsBefore,
                    static_cast<long long>(total.elapsed()));
    }
};

TAVRI_TEST_MAIN(VoiceCycleLeakTest)
#include "voice_cycle_leak_test.moc"
