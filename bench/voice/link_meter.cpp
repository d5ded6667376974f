/*
 * Measures links by querying the recorder again and again while QTest::qWaitFor keeps events
 * running. Both waits rest on clicks(), which filters the ear's onsets by tone and pairs them with
 * the mouth's. They judge a click only once the recording has passed its window, since before that
 * a missing onset may still arrive. The recorder is held by reference and must outlive the meter.
 */
#include "link_meter.h"

#include <QSet>
#include <QTest>
#include <algorithm>

namespace voicebench {

LinkClicks LinkMeter::clicks(const Link &link, qint64 fromNs, qint64 untilNs) const {
    QList<Onset> heard = _recorder.onsets(link.ear);
    // The comparison is exact, so a link's hz must be the very value the recorder gives its
    // onsets.
    heard.removeIf([&](const Onset &onset) { return onset.hz != link.hz; });
    return pairClicks(_recorder.onsets(link.mouth), heard, fromNs, untilNs, _windowNs);
}

QList<Link> LinkMeter::waitUntilHeard(const QList<Link> &links, qint64 sinceNs, int inARow,
                                      double spreadMs, int timeoutMs) const {
    QList<Link> unheard = links;
    // The links still unheard tell how it ended.
    [[maybe_unused]] const bool allHeard = QTest::qWaitFor(
        [&] {
            // A link that passes once is dropped and not tested again, even if it misses later
            // clicks.
            unheard.removeIf([&](const Link &link) {
                // Only clicks whose window the listener's recording has passed.
                const qint64 until = _recorder.recordedUntil() - _windowNs;
                const LinkClicks heard = clicks(link, sinceNs, until);
                if (heard.heardInARowAtEnd() < inARow)
                    return false;
                const QList<double> ms = heard.latenciesMs();
                // The check above guarantees at least `inARow` latencies, and that the last ones
                // belong to consecutive clicks. `inARow` must be at least 1, as an empty range has
                // no extremes to read.
                const auto [low, high] = std::minmax_element(ms.cend() - inARow, ms.cend());
                return *high - *low <= spreadMs;
            });
            return unheard.isEmpty();
        },
        timeoutMs);
    return unheard;
}

std::optional<QHash<QString, LinkClicks>> LinkMeter::nextRound(const QList<Link> &links, int count,
                                                               int timeoutMs) const {
    const qint64 from = _recorder.recordedUntil();
    QSet<QString> mouths;
    for (const Link &link : links)
        mouths.insert(link.mouth);
    // The round of a mouth ends where its (count + 1)th click from `from` on is spoken.
    QHash<QString, qint64> until;
    const bool recorded = QTest::qWaitFor(
        [&] {
            for (const QString &mouth : std::as_const(mouths)) {
                if (until.contains(mouth))
                    continue;
                const QList<Onset> spoken = _recorder.onsets(mouth);
                const auto first =
                    std::lower_bound(spoken.cbegin(), spoken.cend(), from,
                                     [](const Onset &onset, qint64 at) { return onset.atNs < at; });
                // With a count of 3 this waits for the fourth click; its time is the exclusive
                // end, which leaves exactly three in the round.
                if (spoken.cend() - first > count)
                    until.insert(mouth, (first + count)->atNs);
            }
            if (until.size() < mouths.size())
                return false;
            return std::all_of(links.cbegin(), links.cend(), [&](const Link &link) {
                return _recorder.recordedUntil() >= until.value(link.mouth) + _windowNs;
            });
        },
        timeoutMs);
    if (!recorded)
        return std::nullopt;
    QHash<QString, LinkClicks> round;
    // Labels must be unique, because inserting an existing key replaces its entry.
    for (const Link &link : links)
        round.insert(link.label, clicks(link, from, until.value(link.mouth)));
    return round;
}

} // namespace voicebench
