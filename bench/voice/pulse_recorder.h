#pragma once

// Records one PulseAudio source of four channels (the monitor of a null sink whose channels
// are the sinks of interest, each a remapped sink of its own) and finds the clicks in each
// channel as they come in. All channels come in the same buffers, so their times agree to
// the sample.
//
// A click's onset is the time of its first sample at or above the channel's threshold after
// at least kQuietNs without one; its tone is measured over the kToneSamples from there.
// Times are nanoseconds of the pipeline's running time, taken from each buffer's timestamp
// and the sample's place in it.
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
    double hz = 0; // which of the channel's tones the click's first milliseconds carry most of
};

class PulseRecorder {
public:
    static constexpr int kRate = 48000;
    static constexpr qint64 kQuietNs = 150'000'000;
    static constexpr int kToneSamples = kRate / 125; // 8 ms
    // The source's channels, in this order.
    static constexpr int kChannels = 4;
    static constexpr const char *kChannelMap = "front-left,front-right,rear-left,rear-right";

    explicit PulseRecorder(const QString &source);
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder &) = delete;
    PulseRecorder &operator=(const PulseRecorder &) = delete;

    // Names a channel (before start()), its clicks being the samples at or above `threshold`
    // (of 32767), each told apart by the strongest of `tones` in it.
    void add(const QString &name, int channel, int threshold, const QList<double> &tones);
    // Starts recording; an empty text, or why it cannot.
    QString start();
    void stop();
    // The first error the pipeline reported since the last call; empty when none.
    QString error() const;

    // The onsets found in that channel so far.
    QList<Onset> onsets(const QString &name) const;
    // The running time up to which the source has been recorded (0 before its first buffer).
    qint64 recordedUntil() const;

private:
    struct Track;
    static int onSample(GstElement *sink, void *data);
    void feed(qint64 startNs, const qint16 *frames, int count);

    QString _source;
    GstElement *_pipeline = nullptr;
    mutable QMutex _mutex;
    std::vector<std::unique_ptr<Track>> _tracks;
    qint64 _untilNs = 0;
};

} // namespace voicebench
