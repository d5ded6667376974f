#pragma once

// Mouth-to-ear latency of one link from the clicks recorded at the speaker's mouth and at
// the listener's ear: each spoken click is paired, in order, with the first onset heard
// within a window after it (never one heard before it, nor one already paired); a click
// with no such onset is not heard.
#include "pulse_recorder.h"

#include <QList>
#include <optional>

namespace voicebench {

struct SpokenClick {
    qint64 spokenNs = 0;
    std::optional<Onset> heard;
};

struct LinkClicks {
    QList<SpokenClick> clicks; // in the order spoken

    QList<double> latenciesMs() const;
    int notHeard() const;
    // How many of the last clicks were all heard.
    int heardInARowAtEnd() const;
};

// The clicks spoken in [fromNs, untilNs).
LinkClicks pairClicks(const QList<Onset> &spoken, const QList<Onset> &heard, qint64 fromNs,
                      qint64 untilNs, qint64 windowNs);

// Nearest-rank percentile (p in 0..1); 0 for no values.
double percentile(QList<double> values, double p);
inline double median(const QList<double> &values) {
    return percentile(values, 0.5);
}

} // namespace voicebench
