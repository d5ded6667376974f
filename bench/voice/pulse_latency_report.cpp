/*
 * Turns the paired clicks of each round into printed text and, at the end, a verdict. printRound
 * and printPairs work on a single round; printSummary first gathers a link's rounds into Figures
 * through figuresOf, then checks three goals on them. The latency goals compare medians of
 * per-round medians, so one bad round weighs no more than another, while p95 is taken over all
 * clicks together. Nothing is kept between calls; the rounds and links come from the caller.
 */
#include "pulse_latency_report.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace voicebench {

namespace {

// A link's figures over a phase's rounds.
struct Figures {
    // Holds an entry just for rounds in which a click was heard, so it can be shorter than the
    // number of rounds.
    QList<double> roundP50s;
    QList<double> all;
    int clicks = 0;
    int notHeard = 0;
    // Every round heard at least half of the link's clicks.
    bool heard = true;

    double p50() const { return median(roundP50s); }
    double p95() const { return percentile(all, 0.95); }
    // 0 stands for no heard round here; describe() prints "never heard" before it gets that far.
    double low() const {
        return roundP50s.isEmpty() ? 0 : *std::min_element(roundP50s.cbegin(), roundP50s.cend());
    }
    double high() const {
        return roundP50s.isEmpty() ? 0 : *std::max_element(roundP50s.cbegin(), roundP50s.cend());
    }
};

// `heard` can only turn false: one poor round settles it for the link. With no rounds at all it
// stays true and the lists stay empty.
Figures figuresOf(const QList<Round> &rounds, const QString &label) {
    Figures figures;
    for (const Round &round : rounds) {
        const LinkClicks link = round.value(label);
        const QList<double> ms = link.latenciesMs();
        figures.clicks += int(link.clicks.size());
        figures.notHeard += link.notHeard();
        figures.all += ms;
        // Exactly half may be missed: with 20 clicks, 10 unheard give 20 > 20, which is false and
        // passes, while 11 give 22 > 20 and fail. The empty test also catches a round with no
        // clicks, where 0 > 0 would pass.
        if (ms.isEmpty() || 2 * link.notHeard() > link.clicks.size())
            figures.heard = false;
        if (!ms.isEmpty())
            figures.roundP50s.append(median(ms));
    }
    return figures;
}

QString describe(const Figures &figures) {
    if (figures.all.isEmpty())
        return QStringLiteral("never heard");
    return QStringLiteral("%1 ms (rounds %2..%3, p95 %4)")
        .arg(figures.p50(), 0, 'f', 1)
        .arg(figures.low(), 0, 'f', 1)
        .arg(figures.high(), 0, 'f', 1)
        .arg(figures.p95(), 0, 'f', 1);
}

double msBetween(qint64 fromNs, qint64 toNs) {
    return double(toNs - fromNs) / 1e6;
}

} // namespace

void printRound(const QString &phase, int index, const Round &round, const QList<Link> &links) {
    QStringList parts;
    for (const Link &link : links) {
        const LinkClicks clicks = round.value(link.label);
        const QList<double> ms = clicks.latenciesMs();
        QString text = link.label + QLatin1Char(' ');
        if (ms.isEmpty())
            text += QStringLiteral("never heard");
        else
            text += QStringLiteral("p50 %1 ms, p95 %2")
                        .arg(median(ms), 0, 'f', 1)
                        .arg(percentile(ms, 0.95), 0, 'f', 1);
        if (clicks.notHeard() > 0)
            text += QStringLiteral(" (%1 of %2 not heard)")
                        .arg(clicks.notHeard())
                        .arg(clicks.clicks.size());
        parts << text;
    }
    std::printf("  %s, round %d: %s\n", qPrintable(phase), index,
                qPrintable(parts.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

void printPairs(const Round &round, const QList<Link> &links) {
    for (const Link &link : links) {
        const LinkClicks clicks = round.value(link.label);
        std::printf("    %s (%s -> %s):\n", qPrintable(link.label), qPrintable(link.mouth),
                    qPrintable(link.ear));
        for (const SpokenClick &click : clicks.clicks) {
            if (click.heard)
                std::printf("      spoken at %.1f ms, heard at %.1f ms (peak %d): %.1f ms\n",
                            double(click.spokenNs) / 1e6, double(click.heard->atNs) / 1e6,
                            click.heard->peak, msBetween(click.spokenNs, click.heard->atNs));
            else
                std::printf("      spoken at %.1f ms, not heard\n", double(click.spokenNs) / 1e6);
        }
    }
}

int printSummary(const QList<Round> &first, const QList<Round> &freshJoins,
                 const QList<Round> &afterRejoin, const QList<Link> &links) {
    QStringList parts;
    for (const Link &link : links)
        parts << link.label + QLatin1Char(' ') + describe(figuresOf(first, link.label));
    const Figures ours = figuresOf(first, kOursToOurs);
    const Figures chromium = figuresOf(first, kChromiumToChromium);
    // Both links need a heard click before their medians count; a tie is fast enough.
    const bool fastEnough =
        !ours.all.isEmpty() && !chromium.all.isEmpty() && ours.p50() <= chromium.p50();
    std::printf("mouth-to-ear p50 through PulseAudio, median of %lld rounds: %s; goal: ours <= "
                "chromium: %s\n",
                static_cast<long long>(first.size()), qPrintable(parts.join(QStringLiteral(", "))),
                fastEnough ? "ok" : "MISSED");

    // The first join's rounds count as one first join: they share how its packets fall.
    QList<double> freshP50s{ours.p50()};
    // Relies on `freshJoins` beginning with the rounds of `first`, which are skipped here. With 3
    // rounds in `first` and 5 in `freshJoins`, the list ends with 3 values: one for the first join
    // and one for each of the 2 later ones. An unheard round adds no value.
    for (qsizetype i = first.size(); i < freshJoins.size(); ++i)
        freshP50s += figuresOf({freshJoins[i]}, kOursToOurs).roundP50s;
    const Figures rejoined = figuresOf(afterRejoin, kOursToOurs);
    const double freshP50 = median(freshP50s);
    // Positive when a rejoin is slower: 43.0 after rejoins against 40.5 gives +2.5, within the
    // tolerance of 5; a drop of the same size passes as well.
    const double difference = rejoined.p50() - freshP50;
    const bool steady = !rejoined.all.isEmpty() && !ours.all.isEmpty() &&
                        std::abs(difference) <= kRejoinToleranceMs;
    QStringList freshTexts, rejoinTexts;
    for (double value : freshP50s)
        freshTexts << QString::number(value, 'f', 1);
    for (double value : rejoined.roundP50s)
        rejoinTexts << QString::number(value, 'f', 1);
    std::printf("ours->ours p50 after a first join: %s ms, median %.1f; after a rejoin in the "
                "same process: %s ms, median %.1f; difference %+.1f ms (goal: within %.0f ms) %s\n",
                qPrintable(freshTexts.join(QStringLiteral(", "))), freshP50,
                qPrintable(rejoinTexts.join(QStringLiteral(", "))), rejoined.p50(), difference,
                kRejoinToleranceMs, steady ? "ok" : "MISSED");

    bool everyLinkHeard = true;
    QStringList lost;
    // `freshJoins` already holds the rounds of `first`, so these two lists cover every round. No
    // rejoins at all would pass here, but `steady` is then false.
    for (const auto &[phase, rounds] :
         {std::pair{"after first joins", &freshJoins}, std::pair{"after rejoins", &afterRejoin}}) {
        QStringList counts;
        for (const Link &link : links) {
            const Figures figures = figuresOf(*rounds, link.label);
            everyLinkHeard = everyLinkHeard && figures.heard;
            counts << QStringLiteral("%1 %2 of %3")
                          .arg(link.label)
                          .arg(figures.notHeard)
                          .arg(figures.clicks);
        }
        lost << QStringLiteral("%1: %2").arg(QString::fromLatin1(phase),
                                             counts.join(QStringLiteral(", ")));
    }
    std::printf("clicks not heard, %s (goal: every link hears at least half of its clicks in "
                "every round) %s\n",
                qPrintable(lost.join(QStringLiteral("; "))), everyLinkHeard ? "ok" : "MISSED");
    // 0 needs all three goals; otherwise 1, the same code that a failed step of the run gives.
    return fastEnough && steady && everyLinkHeard ? 0 : 1;
}

} // namespace voicebench
