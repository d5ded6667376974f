// Mouth-to-ear latency between two engines over loopback ICE with the default settings:
// the synthetic microphone clicks every 600 ms; each click is timed where the capture
// produces it and where the far end's clock-synchronised output plays it. Each spoken click is
// paired, in order, with the first onset played within a window after it, so latencies longer
// than the click interval are measured rather than dropped; clicks with no such onset are
// counted as not heard. The same two engines then make the call once more, as after a leave and
// a rejoin. Exits non-zero when a median misses the goal or the second call is slower.
#include "bench_support.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace mediabench;

namespace {

constexpr int kRate = 48000;
constexpr int kThreshold = 8000;         // of 32767: a click, not noise
constexpr qint64 kQuietNs = 150'000'000; // silence before a click starts
constexpr double kGoalP50Ms = 45;
constexpr double kRejoinToleranceMs = 5;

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

struct Call {
    QPointer<MediaStream> clicks, silence;
    QPointer<PeerConnection> talking, listening;
};

// The talker's clicks to the listener, whose microphone is muted, over a new connection.
Call connect(GstMediaEngine &talker, GstMediaEngine &listener) {
    Call call;
    call.clicks = run(talker.getUserMedia(captureOf(QStringLiteral("synthetic-ticks"))));
    call.silence = run(listener.getUserMedia(captureOf(QStringLiteral("synthetic-tone-440"))));
    call.silence->audioTracks().value(0)->setEnabled(false);
    PeerConnection *a = run(talker.createPeerConnection());
    PeerConnection *b = run(listener.createPeerConnection());
    call.talking = a;
    call.listening = b;
    run(a->addTrack(call.clicks->audioTracks().value(0), call.clicks));
    run(b->addTrack(call.silence->audioTracks().value(0), call.silence));
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
        QObject::connect(from, &PeerConnection::iceCandidate, to, [to](const IceCandidate &c) {
            [](QPointer<PeerConnection> target, IceCandidate candidate) -> QCoro::Task<> {
                if (target)
                    co_await target->addIceCandidate(candidate);
            }(to, c);
        });
    const SessionDescription offer = run(a->createOffer());
    run(a->setLocalDescription(offer));
    run(b->setRemoteDescription(offer));
    const SessionDescription answer = run(b->createAnswer());
    run(b->setLocalDescription(answer));
    run(a->setRemoteDescription(answer));
    return call;
}

void hangUp(Call &call) {
    for (PeerConnection *connection : {call.talking.data(), call.listening.data()})
        if (connection)
            run(connection->close());
    for (MediaStream *stream : {call.clicks.data(), call.silence.data()})
        if (stream)
            run(stream->release());
}

struct Result {
    QList<double> latencies;
    int missed = 0;
};

// Pairs each spoken click with the first onset played within a window after it.
Result pair(const QList<qint64> &sent, const QList<qint64> &played) {
    Result result;
    if (played.isEmpty() || sent.isEmpty())
        return result;
    // The first two seconds of playing settle the pipeline; clicks spoken less than a window
    // before the end may not have been played yet.
    constexpr qint64 kWindowNs = 3'000'000'000;
    const qint64 from = played.first() + 2'000'000'000;
    const qint64 until = std::max(sent.last(), played.last()) - kWindowNs;
    qsizetype next = 0; // the first played onset not paired yet
    for (qint64 at : sent) {
        while (next < played.size() && played[next] < at)
            ++next; // played before this click was spoken: not one of its sounds
        if (at < from || at > until)
            continue;
        if (next < played.size() && played[next] < at + kWindowNs) {
            const double ms = double(played[next] - at) / 1e6;
            result.latencies.append(ms);
            ++next;
            if (qEnvironmentVariableIsSet("MEDIA_BENCH_VERBOSE"))
                std::printf("%.1f\n", ms);
        } else {
            ++result.missed;
        }
    }
    return result;
}

// One call's clicks, measured.
Result measure(QCoreApplication &app, GstMediaEngine &talker, GstMediaEngine &listener,
               int seconds) {
    OnsetDetector spoken, heard;
    talker.setCaptureTap([&](qint64 t, const qint16 *s, int n) { spoken.feed(t, s, n); });
    listener.setOutputTap([&](qint64 t, const qint16 *s, int n) { heard.feed(t, s, n); });
    Call call = connect(talker, listener);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    listener.setOutputTap({});
    talker.setCaptureTap({});
    hangUp(call);
    return pair(spoken.onsets(), heard.onsets());
}

double median(QList<double> values) {
    return percentile(std::move(values), 0.5);
}

QString listed(const QList<double> &values) {
    QStringList texts;
    for (double value : values)
        texts << QString::number(value, 'f', 1);
    return texts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 12;
    MediaEngineConfig config = loopbackConfig();
    if (argc > 2)
        config.jitterMinDelayMs = std::atoi(argv[2]);

    // Calls on new engines, as a first join; then the last engines call again, as after a
    // leave and a rejoin. Within one call every click waits the same for the next mix block,
    // but from call to call that wait differs (up to a block), so the first joins and the
    // rejoins are each taken a few times and their medians compared.
    constexpr int kCalls = 3;
    QList<double> first, again;
    int heard = 0, missed = 0;
    QList<double> all;
    try {
        std::unique_ptr<GstMediaEngine> talker, listener;
        for (int i = 0; i < kCalls; ++i) {
            talker = std::make_unique<GstMediaEngine>(config);
            listener = std::make_unique<GstMediaEngine>(config);
            const Result result = measure(app, *talker, *listener, seconds);
            first.append(median(result.latencies));
            all += result.latencies;
            heard += int(result.latencies.size());
            missed += result.missed;
        }
        for (int i = 0; i < kCalls; ++i) {
            const Result result = measure(app, *talker, *listener, seconds);
            again.append(median(result.latencies));
            all += result.latencies;
            heard += int(result.latencies.size());
            missed += result.missed;
        }
    } catch (const MediaError &error) {
        std::fprintf(stderr, "media latency: %s\n", error.what());
        return 1;
    }

    const double p50 = median(all);
    const bool fast = heard > 0 && missed == 0 && p50 < kGoalP50Ms &&
                      std::none_of(first.cbegin(), first.cend(), [](double v) { return v == 0; }) &&
                      std::none_of(again.cbegin(), again.cend(), [](double v) { return v == 0; });
    const double drift = median(again) - median(first);
    const bool same = std::abs(drift) <= kRejoinToleranceMs;
    std::printf("mouth-to-ear latency over loopback, jitter buffer at least %d ms, Opus frames %d "
                "ms, mix blocks %d ms: %d clicks heard, %d not heard, p50 %.1f ms (goal: under "
                "%.0f ms) %s, p95 %.1f ms\n",
                config.jitterMinDelayMs, config.opusFrameMs, config.outputBlockMs, heard, missed,
                p50, kGoalP50Ms, fast ? "ok" : "MISSED", percentile(all, 0.95));
    std::printf("  p50 of each first call: %s ms; of each call again on the same engines: %s ms\n",
                qPrintable(listed(first)), qPrintable(listed(again)));
    std::printf("calls again against first calls, medians: %+.1f ms (goal: within %.0f ms) %s\n",
                drift, kRejoinToleranceMs, same ? "ok" : "MISSED");
    return fast && same ? 0 : 1;
}
