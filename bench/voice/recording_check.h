#pragma once

// Before it measures, the latency benchmark checks that its recordings share one clock:
// the same clicks, played into every recorded sink at once, must be recorded at the same
// times on every monitor.
#include "pulse_recorder.h"

#include <QList>
#include <QString>
#include <optional>

namespace voicebench {

// The tone of the clicks the check plays.
constexpr double kCheckTone = 1000;

struct RecordedSink {
    QString sink;
    QString monitor; // the recorder's source for that sink
};

struct RecordingSpread {
    QList<double> offsetsMs; // of each monitor to the first (the median over the clicks)
    double spreadMs = 0;     // the largest offset minus the smallest
};

// Plays clicks into all sinks at once and measures how far apart the monitors record them;
// nothing, with the reason in `why`, when the clicks are not recorded everywhere in time.
std::optional<RecordingSpread> recordingSpread(const PulseRecorder &recorder,
                                               const QList<RecordedSink> &sinks, QString *why);

} // namespace voicebench
