#pragma once

#include <QtGlobal>
#include <functional>

// Sees audio as it passes a point of the engine, on a GStreamer thread: the pipeline clock's
// time (nanoseconds) of the first sample, and 48 kHz mono samples. For tests and benchmarks.
using AudioTap = std::function<void(qint64 clockTimeNs, const qint16 *samples, int count)>;
