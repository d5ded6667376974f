#include "pulse_recorder.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace voicebench {

namespace {
// Samples after an onset in which its peak is looked for.
constexpr int kPeakSamples = PulseRecorder::kRate / 50;

double tonePower(const QList<qint16> &samples, double hz) { // Goertzel
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / PulseRecorder::kRate);
    double s1 = 0, s2 = 0;
    for (qint16 sample : samples) {
        const double s0 = sample / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

double strongestTone(const QList<qint16> &samples, const QList<double> &tones) {
    double best = 0, bestPower = -1;
    for (double hz : tones)
        if (const double power = tonePower(samples, hz); power > bestPower) {
            best = hz;
            bestPower = power;
        }
    return best;
}
// Small fragments: a recording's timestamps are as exact as the fragments are short.
constexpr gint64 kFragmentUs = 2000;
constexpr gint64 kBufferUs = 200000;
} // namespace

struct PulseRecorder::Track {
    PulseRecorder *recorder = nullptr;
    QString source;
    int threshold = 0;
    QList<double> tones;
    qint64 lastLoudNs = std::numeric_limits<qint64>::min() / 2;
    int peakSamplesLeft = 0;
    QList<qint16> toneSamples; // of the last onset, until there are kToneSamples
    qint64 untilNs = 0;
    QList<Onset> onsets;
};

PulseRecorder::PulseRecorder() = default;

PulseRecorder::~PulseRecorder() {
    stop();
}

void PulseRecorder::add(const QString &source, int threshold, const QList<double> &tones) {
    auto track = std::make_unique<Track>();
    track->recorder = this;
    track->source = source;
    track->threshold = threshold;
    track->tones = tones;
    _tracks.push_back(std::move(track));
}

QString PulseRecorder::start() {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    _pipeline = gst_pipeline_new("recorder");
    // The system clock for all: no source's own clock becomes the others' master.
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(_pipeline), clock);
    gst_object_unref(clock);
    for (const auto &track : _tracks) {
        GstElement *source = gst_element_factory_make("pulsesrc", nullptr);
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        if (!source || !sink) {
            for (GstElement *made : {source, sink})
                if (made)
                    gst_object_unref(gst_object_ref_sink(made));
            return QStringLiteral("GStreamer's pulsesrc or appsink is missing");
        }
        g_object_set(source, "device", track->source.toUtf8().constData(), "latency-time",
                     kFragmentUs, "buffer-time", kBufferUs, "provide-clock", FALSE, "client-name",
                     "bench recorder", nullptr);
        GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                            G_TYPE_INT, kRate, "channels", G_TYPE_INT, 1, "layout",
                                            G_TYPE_STRING, "interleaved", nullptr);
        g_object_set(sink, "caps", caps, "sync", FALSE, "emit-signals", TRUE, nullptr);
        gst_caps_unref(caps);
        g_signal_connect(sink, "new-sample", G_CALLBACK(&PulseRecorder::onSample), track.get());
        gst_bin_add_many(GST_BIN(_pipeline), source, sink, nullptr);
        if (!gst_element_link(source, sink))
            return QStringLiteral("cannot link the recorder of ") + track->source;
    }
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return QStringLiteral("the recorder does not start (are the sources there?)");
    return {};
}

QString PulseRecorder::error() const {
    if (!_pipeline)
        return {};
    GstBus *bus = gst_element_get_bus(_pipeline);
    GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message)
        return {};
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = QString::fromUtf8(error ? error->message : "unknown error");
    g_clear_error(&error);
    gst_message_unref(message);
    return text;
}

void PulseRecorder::stop() {
    if (!_pipeline)
        return;
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
}

int PulseRecorder::onSample(GstElement *sink, void *data) {
    auto *track = static_cast<Track *>(data);
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_EOS;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        const int count = int(map.size / sizeof(qint16));
        const qint64 startNs = qint64(GST_BUFFER_PTS(buffer));
        QMutexLocker lock(&track->recorder->_mutex);
        for (int i = 0; i < count; ++i) {
            const int level = std::abs(int(samples[i]));
            if (track->peakSamplesLeft > 0) {
                --track->peakSamplesLeft;
                track->onsets.last().peak = std::max(track->onsets.last().peak, level);
            }
            if (!track->onsets.isEmpty() && track->toneSamples.size() < kToneSamples) {
                track->toneSamples.append(samples[i]);
                if (track->toneSamples.size() == kToneSamples)
                    track->onsets.last().hz = strongestTone(track->toneSamples, track->tones);
            }
            if (level < track->threshold)
                continue;
            const qint64 at = startNs + qint64(i) * 1'000'000'000 / kRate;
            if (at - track->lastLoudNs > kQuietNs) {
                track->onsets.append({at, level, 0});
                track->peakSamplesLeft = kPeakSamples;
                track->toneSamples = {samples[i]};
            }
            track->lastLoudNs = at;
        }
        track->untilNs = startNs + qint64(count) * 1'000'000'000 / kRate;
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

QList<Onset> PulseRecorder::onsets(const QString &source) const {
    QMutexLocker lock(&_mutex);
    for (const auto &track : _tracks)
        if (track->source == source)
            return track->onsets;
    return {};
}

qint64 PulseRecorder::recordedUntil(const QString &source) const {
    QMutexLocker lock(&_mutex);
    for (const auto &track : _tracks)
        if (track->source == source)
            return track->untilNs;
    return 0;
}

qint64 PulseRecorder::recordedUntilAll() const {
    QMutexLocker lock(&_mutex);
    qint64 until = std::numeric_limits<qint64>::max();
    for (const auto &track : _tracks)
        until = std::min(until, track->untilNs);
    return _tracks.empty() ? 0 : until;
}

} // namespace voicebench
