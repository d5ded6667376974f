/*
 * Pulls four-channel audio through a GStreamer pipeline, pulsesrc into appsink, and turns it into
 * a list of click onsets per named channel. Buffers arrive in onSample() on a streaming thread;
 * feed() walks their frames and gives each track the sample of its own channel, and the track
 * opens onsets, raises their peaks and works out their tones. The mutex guards what feed() writes
 * while onsets() and recordedUntil() read it from other threads. add() changes the list of tracks
 * without that lock, so it has to come before start().
 */
#include "pulse_recorder.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio-channels.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace voicebench {

namespace {
// Samples after an onset in which its peak is looked for.
constexpr int kPeakSamples = PulseRecorder::kRate / 50;

// The result is not scaled by the length, so powers compare only between runs over equally many
// samples. Over kToneSamples (384 at 48 kHz) the resolution is about 48000 / 384 = 125 Hz; tones
// closer together than that are hard to tell apart.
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
    // Starting below zero lets the first tone win even over pure silence, where every power is 0;
    // an empty list of tones gives 0.
    double best = 0, bestPower = -1;
    for (double hz : tones)
        if (const double power = tonePower(samples, hz); power > bestPower) {
            best = hz;
            bestPower = power;
        }
    return best;
}
// Small fragments: the clicks are found soon after they are played.
constexpr gint64 kFragmentUs = 2000;
constexpr gint64 kBufferUs = 200000;
} // namespace

struct PulseRecorder::Track {
    QString name;
    int channel = 0;
    int threshold = 0;
    QList<double> tones;
    // Half the minimum, so that the first subtraction from it in feed() cannot overflow and still
    // comes out far above kQuietNs: the first loud sample is always an onset.
    qint64 lastLoudNs = std::numeric_limits<qint64>::min() / 2;
    int peakSamplesLeft = 0;
    QList<qint16> toneSamples; // of the last onset, until there are kToneSamples
    QList<Onset> onsets;

    // Takes the samples of one channel in order of time. Peak and tone are updated before the
    // threshold test, because the quiet samples within a click belong to its tone and would be
    // lost after the early return.
    void feed(qint64 atNs, qint16 sample) {
        const int level = std::abs(int(sample));
        if (peakSamplesLeft > 0) {
            --peakSamplesLeft;
            onsets.last().peak = std::max(onsets.last().peak, level);
        }
        if (!onsets.isEmpty() && toneSamples.size() < PulseRecorder::kToneSamples) {
            toneSamples.append(sample);
            if (toneSamples.size() == PulseRecorder::kToneSamples)
                onsets.last().hz = strongestTone(toneSamples, tones);
        }
        if (level < threshold)
            return;
        // Every loud sample moves lastLoudNs, so a ringing click stays one onset. With loud
        // samples at 0, 5 and 140 ms only the first opens one, and the next needs a loud sample
        // later than 290 ms.
        if (atNs - lastLoudNs > PulseRecorder::kQuietNs) {
            onsets.append({atNs, level, 0});
            peakSamplesLeft = kPeakSamples;
            // The onset's own sample is the first of the tone's, so hz stays 0 until 383 more have
            // come in.
            toneSamples = {sample};
        }
        lastLoudNs = atNs;
    }
};

PulseRecorder::PulseRecorder(const QString &source) : _source(source) {
}

PulseRecorder::~PulseRecorder() {
    stop();
}

void PulseRecorder::add(const QString &name, int channel, int threshold,
                        const QList<double> &tones) {
    auto track = std::make_unique<Track>();
    track->name = name;
    track->channel = channel;
    track->threshold = threshold;
    track->tones = tones;
    _tracks.push_back(std::move(track));
}

QString PulseRecorder::start() {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstElement *source = gst_element_factory_make("pulsesrc", nullptr);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    if (!source || !sink) {
        // A new element has only a floating reference; sinking it first makes it ours, so that the
        // unref frees it.
        for (GstElement *made : {source, sink})
            if (made)
                gst_object_unref(gst_object_ref_sink(made));
        return QStringLiteral("GStreamer's pulsesrc or appsink is missing");
    }
    _pipeline = gst_pipeline_new("recorder");
    // Both times have to be 64-bit variables: g_object_set() reads its variadic arguments by the
    // property's type and converts nothing.
    g_object_set(source, "device", _source.toUtf8().constData(), "latency-time", kFragmentUs,
                 "buffer-time", kBufferUs, "client-name", "bench recorder", nullptr);
    // The channels as the server has them (kChannelMap, in GStreamer's order too): the
    // stream's map is the source's, so nothing is remixed.
    const guint64 positions =
        GST_AUDIO_CHANNEL_POSITION_MASK(FRONT_LEFT) | GST_AUDIO_CHANNEL_POSITION_MASK(FRONT_RIGHT) |
        GST_AUDIO_CHANNEL_POSITION_MASK(REAR_LEFT) | GST_AUDIO_CHANNEL_POSITION_MASK(REAR_RIGHT);
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, kRate, "channels", G_TYPE_INT, kChannels,
                                        "channel-mask", GST_TYPE_BITMASK, positions, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    // Without emit-signals the appsink never raises new-sample; sync off hands buffers over as
    // they come instead of holding them for the clock.
    g_object_set(sink, "caps", caps, "sync", FALSE, "emit-signals", TRUE, nullptr);
    gst_caps_unref(caps);
    g_signal_connect(sink, "new-sample", G_CALLBACK(&PulseRecorder::onSample), this);
    gst_bin_add_many(GST_BIN(_pipeline), source, sink, nullptr);
    if (!gst_element_link(source, sink))
        return QStringLiteral("cannot record %1").arg(_source);
    // Catches only what fails at once; an error that comes up later is posted on the bus and read
    // by error().
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return QStringLiteral("the recorder does not start (is %1 there?)").arg(_source);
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
    // The change to NULL ends the streaming before the pipeline is released, so onSample() cannot
    // reach a recorder that is being destroyed. _mutex must not be held here, since feed() may be
    // waiting for it.
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
}

int PulseRecorder::onSample(GstElement *sink, void *data) {
    auto *recorder = static_cast<PulseRecorder *>(data);
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_EOS;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int frames = int(map.size / (sizeof(qint16) * kChannels));
        recorder->feed(qint64(GST_BUFFER_PTS(buffer)), reinterpret_cast<const qint16 *>(map.data),
                       frames);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void PulseRecorder::feed(qint64 startNs, const qint16 *frames, int count) {
    QMutexLocker lock(&_mutex);
    for (int i = 0; i < count; ++i) {
        // Multiplied before it is divided, to keep the rounding below one nanosecond: frame 48 is
        // exactly 1,000,000 ns in, while a rounded 20,833 ns per frame would drift.
        const qint64 at = startNs + qint64(i) * 1'000'000'000 / kRate;
        for (const auto &track : _tracks)
            track->feed(at, frames[i * kChannels + track->channel]);
    }
    // Set under the same lock as the tracks, so whoever reads this time finds every onset before
    // it already listed.
    _untilNs = startNs + qint64(count) * 1'000'000'000 / kRate;
}

QList<Onset> PulseRecorder::onsets(const QString &name) const {
    QMutexLocker lock(&_mutex);
    for (const auto &track : _tracks)
        if (track->name == name)
            return track->onsets;
    return {};
}

qint64 PulseRecorder::recordedUntil() const {
    QMutexLocker lock(&_mutex);
    return _untilNs;
}

} // namespace voicebench
