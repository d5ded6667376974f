#pragma once

// What the PulseAudio latency benchmark prints: each round as it ends, the raw pairs of
// clicks when asked, and the summary with its goals.
#include "click_pairs.h"
#include "link_meter.h"

#include <QHash>
#include <QList>
#include <QString>

namespace voicebench {

// One round: each link's clicks, by label.
using Round = QHash<QString, LinkClicks>;

// The link labels, in the order they are printed.
inline const QString kOursToOurs = QStringLiteral("ours->ours");
inline const QString kChromiumToChromium = QStringLiteral("chromium->chromium");
inline const QString kOursToChromium = QStringLiteral("ours->chromium");
inline const QString kChromiumToOurs = QStringLiteral("chromium->ours");

constexpr double kRejoinToleranceMs = 5.0;

void printRound(const QString &phase, int index, const Round &round, const QList<Link> &links);
// Every spoken click of the round and what it was paired with, for checking the pairing.
void printPairs(const Round &round, const QList<Link> &links);

// Prints the summary: the rounds of the first join against Chromium, the rounds after a
// first join (the first one's rounds as one) against the rounds after a rejoin. The exit code.
int printSummary(const QList<Round> &first, const QList<Round> &freshJoins,
                 const QList<Round> &afterRejoin, const QList<Link> &links);

} // namespace voicebench
