/*
 * Matches clicks recorded at a speaker's mouth with onsets recorded at a listener's ear in one
 * forward pass, then reduces the pairs to latencies and counts. Both lists must be sorted by time,
 * because the index into the heard onsets never moves back. percentile() takes its values in any
 * order, since it sorts its own copy.
 */
#include "click_pairs.h"

#include <algorithm>

namespace voicebench {

QList<double> LinkClicks::latenciesMs() const {
    QList<double> ms;
    for (const SpokenClick &click : clicks)
        if (click.heard)
            ms.append(double(click.heard->atNs - click.spokenNs) / 1e6);
    return ms;
}

int LinkClicks::notHeard() const {
    return int(std::count_if(clicks.cbegin(), clicks.cend(),
                             [](const SpokenClick &click) { return !click.heard; }));
}

int LinkClicks::heardInARowAtEnd() const {
    int count = 0;
    for (qsizetype i = clicks.size() - 1; i >= 0 && clicks[i].heard; --i)
        ++count;
    return count;
}

LinkClicks pairClicks(const QList<Onset> &spoken, const QList<Onset> &heard, qint64 fromNs,
                      qint64 untilNs, qint64 windowNs) {
    LinkClicks link;
    qsizetype next = 0; // the first heard onset not paired yet
    for (const Onset &click : spoken) {
        while (next < heard.size() && heard[next].atNs < click.atNs)
            ++next; // heard before this click was spoken: not one of its sounds
        if (click.atNs < fromNs || click.atNs >= untilNs)
            continue;
        SpokenClick entry{click.atNs, std::nullopt};
        if (next < heard.size() && heard[next].atNs < click.atNs + windowNs)
            entry.heard = heard[next++];
        link.clicks.append(entry);
    }
    return link;
}

double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Adding 0.5 rounds to the closest index: at p = 0.5, five values give index 2, and four also
    // give 2, the upper of the middle two.
    return values[qsizetype(p * double(values.size() - 1) + 0.5)];
}

} // namespace voicebench
