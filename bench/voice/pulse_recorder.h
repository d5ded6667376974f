#pragma once

// Records PulseAudio sources (null sinks' monitors) in one GStreamer pipeline, so that every
// recording is timed on the same clock, and finds the clicks in them as they come in.
//
// A click's onset is the time of its first sample at or above the source's threshold after
// at least kQuietNs without one; its tone is measured over the kToneSamples from there. Times are
// nanoseconds of the pipeline's running time, taken from each buffer's timestamp and the sample's
// place in it; the sources are read in 2 ms fragments, so the timestamps of different sources agree
// to about a millisecond (the benchmark checks that before it measures).
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>
#include <vector>

typedef struct _GstElement GstElement;

namespace voicebench {

struct Onset {
    qint64 atNs = 0;
    int peak = 0;  // the loudest sample of the click, of 32767
    double hz = 0; // which of the source's tones the click's first milliseconds carry most of
};

class PulseRecorder {
public:
    static constexpr int kRate = 48000;
    static constexpr qint64 kQuietNs = 150'000'000;
    static constexpr int kToneSamples = kRate / 125; // 8 ms

    PulseRecorder();
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder &) = delete;
    PulseRecorder &operator=(const PulseRecorder &) = delete;

    // Adds a source to record (before start()), its clicks being the samples at or above
    // `threshold` (of 32767), each told apart by the strongest of `tones` in it.
    void add(const QString &source, int threshold, const QList<double> &tones);
    // Starts recording; an empty text, or why it cannot.
    QString start();
    void stop();
    // The first error the pipeline reported since the last call; empty when none.
    QString error() const;

    // The onsets found in that source so far.
    QList<Onset> onsets(const QString &source) const;
    // The running time up to which that source has been recorded (0 before its first buffer).
    qint64 recordedUntil(const QString &source) const;
    // The earliest of recordedUntil() over all sources.
    qint64 recordedUntilAll() const;

private:
    struct Track;
    static int onSample(GstElement *sink, void *data);

    GstElement *_pipeline = nullptr;
    mutable QMutex _mutex;
    std::vector<std::unique_ptr<Track>> _tracks;
};

} // namespace voicebench
