// Mouth-to-ear latency between two engines over loopback ICE with the default settings:
// the synthetic microphone clicks every 600 ms; each click is timed where the capture
// produces it and where the far end's clock-synchronised output plays it. Each spoken click is
// paired, in order, with the first onset played within a window after it, so latencies longer
// than the click interval are measured rather than dropped; clicks with no such onset are
// counted as not heard. Exits non-zero when the median misses the goal.
#include "bench_support.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace mediabench;

namespace {

constexpr int kRate = 48000;
constexpr int kThreshold = 8000;         // of 32767: a click, not noise
constexpr qint64 kQuietNs = 150'000'000; // silence before a click starts
constexpr double kGoalP50Ms = 45;

// Finds the start of each click in a stream of timed sample blocks.
class OnsetDetector {
public:
    void feed(qint64 clockNs, const qint16 *samples, int count) {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < count; ++i) {
            const qint64 at = clockNs + qint64(i) * 1'000'000'000 / kRate;
            if (std::abs(int(samples[i])) >= kThreshold) {
                if (at - m_lastLoud > kQuietNs)
                    m_onsets.append(at);
                m_lastLoud = at;
            }
        }
    }
    QList<qint64> onsets() {
        QMutexLocker lock(&m_mutex);
        return m_onsets;
    }

private:
    QMutex m_mutex;
    qint64 m_lastLoud = 0;
    QList<qint64> m_onsets;
};

double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[qsizetype(p * double(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    MediaEngineConfig config = loopbackConfig();
    if (argc > 2)
        config.jitterMinDelayMs = std::atoi(argv[2]);

    OnsetDetector spoken, heard;
    GstMediaEngine talker(config);
    GstMediaEngine listener(config);
    talker.setCaptureTap([&](qint64 t, const qint16 *s, int n) { spoken.feed(t, s, n); });
    listener.setOutputTap([&](qint64 t, const qint16 *s, int n) { heard.feed(t, s, n); });
    try {
        MediaStream *clicks =
            run(talker.getUserMedia(captureOf(QStringLiteral("synthetic-ticks"))));
        MediaStream *silence =
            run(listener.getUserMedia(captureOf(QStringLiteral("synthetic-tone-440"))));
        silence->audioTracks().value(0)->setEnabled(false);
        PeerConnection *a = run(talker.createPeerConnection());
        PeerConnection *b = run(listener.createPeerConnection());
        run(a->addTrack(clicks->audioTracks().value(0), clicks));
        run(b->addTrack(silence->audioTracks().value(0), silence));
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
            QObject::connect(from, &PeerConnection::iceCandidate, to, [to](const IceCandidate &c) {
                [](PeerConnection *target, IceCandidate candidate) -> QCoro::Task<> {
                    co_await target->addIceCandidate(candidate);
                }(to, c);
            });
        const SessionDescription offer = run(a->createOffer());
        run(a->setLocalDescription(offer));
        run(b->setRemoteDescription(offer));
        const SessionDescription answer = run(b->createAnswer());
        run(b->setLocalDescription(answer));
        run(a->setRemoteDescription(answer));
    } catch (const MediaError &error) {
        std::fprintf(stderr, "media latency: %s\n", error.what());
        return 1;
    }

    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    const QList<qint64> sent = spoken.onsets();
    const QList<qint64> played = heard.onsets();
    if (played.isEmpty()) {
        std::printf("mouth-to-ear latency over loopback: none of %lld clicks was heard\n",
                    static_cast<long long>(sent.size()));
        return 1;
    }
    // The first two seconds of playing settle the pipeline latency; they are not a steady
    // state. Clicks spoken less than a window before the end may not have been played yet.
    constexpr qint64 kWindowNs = 3'000'000'000;
    const qint64 from = played.first() + 2'000'000'000;
    const qint64 until = std::max(sent.last(), played.last()) - kWindowNs;
    QList<double> latencies;
    int missed = 0;
    qsizetype next = 0; // the first played onset not paired yet
    for (qint64 at : sent) {
        while (next < played.size() && played[next] < at)
            ++next; // played before this click was spoken: not one of its sounds
        if (at < from || at > until)
            continue;
        if (next < played.size() && played[next] < at + kWindowNs) {
            const double ms = double(played[next] - at) / 1e6;
            latencies.append(ms);
            ++next;
            if (qEnvironmentVariableIsSet("MEDIA_BENCH_VERBOSE"))
                std::printf("%.1f\n", ms);
        } else {
            ++missed;
        }
    }
    const double p50 = percentile(latencies, 0.5);
    const bool ok = !latencies.isEmpty() && p50 < kGoalP50Ms;
    std::printf(
        "mouth-to-ear latency over loopback, jitter buffer at least %d ms, Opus frames %d ms, mix "
        "blocks %d ms: %lld clicks heard, %d not heard within %lld ms, p50 %.1f ms "
        "(goal: under %.0f ms) %s, p95 %.1f ms\n",
        config.jitterMinDelayMs, config.opusFrameMs, config.outputBlockMs,
        static_cast<long long>(latencies.size()), missed,
        static_cast<long long>(kWindowNs / 1'000'000), p50, kGoalP50Ms, ok ? "ok" : "MISSED",
        percentile(latencies, 0.95));
    return ok ? 0 : 1;
}
