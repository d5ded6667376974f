#pragma once

// Plays clicks into PulseAudio sinks from one GStreamer pipeline, so that every sink's clicks
// keep to one timeline. A click is a 10 ms tone burst at 70 % of full scale with 1 ms ramps;
// each voice clicks once a period, at its phase plus a random part of the spread (the same
// for a given seed). Without that spread, a member that hears one voice's clicks and then
// speaks the other's a steady time later has its clicks taken for an echo and cancelled.
#include <QList>
#include <QString>
#include <memory>
#include <vector>

typedef struct _GstElement GstElement;

namespace voicebench {

struct ClickVoice {
    QString sink;
    double hz = 1000;
    qint64 phaseNs = 0;
};

class ClickTrack {
public:
    ClickTrack(const QList<ClickVoice> &voices, qint64 periodNs, qint64 jitterNs, quint64 seed = 1);
    ~ClickTrack();
    ClickTrack(const ClickTrack &) = delete;
    ClickTrack &operator=(const ClickTrack &) = delete;

    // The voices take turns of that many periods each, in the order given; 0 (the default):
    // every voice clicks every period. Call before start().
    void setTurns(int periods) { _turnPeriods = periods; }

    // Starts playing; an empty text, or why it cannot.
    QString start();
    void stop();

private:
    struct Voice;
    static void onNeedData(GstElement *source, unsigned length, void *data);

    qint64 _periodNs;
    qint64 _spreadNs;
    int _turnPeriods = 0;
    quint64 _seed;
    GstElement *_pipeline = nullptr;
    std::vector<std::unique_ptr<Voice>> _voices;
};

} // namespace voicebench
