/*
 * Plays one click track into all the sinks and compares when each monitor recorded the clicks.
 * Once every monitor has enough new onsets, those of the first serve as reference: each is paired
 * with the nearest onset of every other monitor, and the median difference is that monitor's
 * offset. The recorder must already be running, with a channel added under each monitor's name, or
 * the wait runs out.
 */
#include "recording_check.h"

#include "click_pairs.h"
#include "click_track.h"

#include <QTest>
#include <algorithm>
#include <cstdlib>

namespace voicebench {

namespace {
// Longer than the recorder's kQuietNs (150 ms), so that each click can open an onset of its own.
constexpr qint64 kPeriodNs = 300'000'000;
// The first clicks go by while the recorder's sources settle their timestamps.
constexpr int kSettleClicks = 3;
constexpr int kClicks = 10;
// Less than half the period, so an onset is near one click at most.
constexpr qint64 kNearNs = 100'000'000;
constexpr int kTimeoutMs = 20000;
} // namespace

std::optional<RecordingSpread> recordingSpread(const PulseRecorder &recorder,
                                               const QList<RecordedSink> &sinks, QString *why) {
    if (sinks.isEmpty())
        return RecordingSpread{};
    // The recorder keeps all its onsets; those from before this moment belong to earlier clicks
    // and are left out.
    const qint64 from = recorder.recordedUntil();
    QList<ClickVoice> voices;
    for (const RecordedSink &sink : sinks)
        voices.append({sink.sink, kCheckTone, 0});
    ClickTrack clicks(voices, kPeriodNs, 0);
    if (const QString failure = clicks.start(); !failure.isEmpty()) {
        *why = failure;
        return std::nullopt;
    }
    const auto since = [&](const QString &monitor) {
        QList<Onset> onsets = recorder.onsets(monitor);
        onsets.removeIf([&](const Onset &onset) { return onset.atNs < from; });
        return onsets;
    };
    const bool recorded = QTest::qWaitFor(
        [&] {
            return std::all_of(sinks.cbegin(), sinks.cend(), [&](const RecordedSink &sink) {
                return since(sink.monitor).size() >= kClicks;
            });
        },
        kTimeoutMs);
    clicks.stop();
    if (!recorded) {
        *why = QStringLiteral("the clicks played into the sinks are not all recorded");
        return std::nullopt;
    }

    // Ten onsets leave at least seven as reference, of which three (7 / 2) must find a partner on
    // each other monitor.
    const QList<Onset> reference = since(sinks.first().monitor).mid(kSettleClicks);
    QList<double> offsets{0.0};
    for (const RecordedSink &sink : sinks.mid(1)) {
        const QList<Onset> onsets = since(sink.monitor);
        QList<double> ms;
        for (const Onset &click : reference) {
            const auto nearest = std::min_element(
                onsets.cbegin(), onsets.cend(), [&](const Onset &x, const Onset &y) {
                    return std::abs(x.atNs - click.atNs) < std::abs(y.atNs - click.atNs);
                });
            if (nearest != onsets.cend() && std::abs(nearest->atNs - click.atNs) < kNearNs)
                ms.append(double(nearest->atNs - click.atNs) / 1e6);
        }
        if (ms.size() < reference.size() / 2) {
            *why = QStringLiteral("%1 records other clicks than %2")
                       .arg(sink.monitor, sinks.first().monitor);
            return std::nullopt;
        }
        offsets.append(median(ms));
    }
    // The reference's own 0 takes part: offsets of 0, 0.4 and -0.2 ms make a spread of 0.6 ms.
    const auto [low, high] = std::minmax_element(offsets.cbegin(), offsets.cend());
    return RecordingSpread{offsets, *high - *low};
}

} // namespace voicebench
