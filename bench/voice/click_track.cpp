/*
 * Synthesises tone bursts and feeds them to PulseAudio through one appsrc and pulsesink pair per
 * voice. start() builds the pipeline; from then on GStreamer calls onNeedData() when a source
 * wants data, and each call renders the next 10 ms from that voice's own sample counter. The
 * waveform depends only on the counter and the track's settings, so those must not change while it
 * plays.
 */
#include "click_track.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>

namespace voicebench {

namespace {
constexpr int kRate = 48000;
constexpr int kBlockSamples = kRate / 100; // 10 ms per buffer
constexpr int kClickSamples = kRate / 100; // 10 ms per click
constexpr int kRampSamples = kRate / 1000;
constexpr double kAmplitude = 0.7 * 32767;

quint64 mix(quint64 x) { // splitmix64's finaliser
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}
} // namespace

// onNeedData() receives this as a raw pointer, so its address must stay fixed while the pipeline
// runs; hence the unique_ptr in the vector.
struct ClickTrack::Voice {
    ClickTrack *track = nullptr;
    int index = 0;
    ClickVoice voice;
    qint64 nextSample = 0;

    // The first sample of click k.
    qint64 clickStart(qint64 k) const {
        // The draw is recomputed for every sample, so it must depend on nothing but seed, click
        // and voice, or a burst would shift midway. The factor 8 keeps the inputs of up to eight
        // voices distinct.
        const quint64 draw = mix(track->_seed * 1000003 + quint64(k) * 8 + quint64(index));
        const qint64 late = track->_spreadNs > 0 ? qint64(draw % quint64(track->_spreadNs)) : 0;
        const qint64 atNs = k * track->_periodNs + voice.phaseNs + late;
        // Multiplying before dividing keeps the fraction of a second: 1,500,000 ns gives sample
        // 72.
        return atNs * kRate / 1'000'000'000;
    }

    bool speaksIn(qint64 k) const {
        const qint64 turn = track->_turnPeriods;
        // With turns of 3 and two voices, clicks 0 to 2 belong to voice 0, 3 to 5 to voice 1, and
        // 6 to 8 to voice 0 again.
        return turn <= 0 || (k / turn) % qint64(track->_voices.size()) == index;
    }

    double sampleAt(qint64 n) const {
        const qint64 periodSamples = track->_periodNs * kRate / 1'000'000'000;
        const qint64 k = n / periodSamples;
        // Phase and delay can carry a click into the next period, so the neighbours are tried too.
        // Phase, delay and the click's own length must together stay within two periods, or the
        // click falls outside this search.
        for (qint64 c = std::max<qint64>(0, k - 1); c <= k + 1; ++c) {
            const qint64 offset = n - clickStart(c);
            if (offset < 0 || offset >= kClickSamples || !speaksIn(c))
                continue;
            // The gain is 0 at offset 0, 0.5 at 24, 1 from 48, and back to 0 at 479, the last
            // sample.
            const double ramp = std::min({1.0, double(offset) / kRampSamples,
                                          double(kClickSamples - 1 - offset) / kRampSamples});
            return kAmplitude * ramp * std::sin(2 * M_PI * voice.hz * double(offset) / kRate);
        }
        return 0;
    }
};

ClickTrack::ClickTrack(const QList<ClickVoice> &voices, qint64 periodNs, qint64 spreadNs,
                       quint64 seed)
    : _periodNs(periodNs), _spreadNs(spreadNs), _seed(seed) {
    for (const ClickVoice &voice : voices) {
        auto v = std::make_unique<Voice>();
        v->track = this;
        v->index = int(_voices.size());
        v->voice = voice;
        _voices.push_back(std::move(v));
    }
}

ClickTrack::~ClickTrack() {
    stop();
}

QString ClickTrack::start() {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    _pipeline = gst_pipeline_new("clicks");
    for (const auto &voice : _voices) {
        GstElement *source = gst_element_factory_make("appsrc", nullptr);
        GstElement *sink = gst_element_factory_make("pulsesink", nullptr);
        if (!source || !sink) {
            // New elements carry a floating reference; sinking it first makes the unref release
            // them properly. Either one may be null here.
            for (GstElement *made : {source, sink})
                if (made)
                    gst_object_unref(gst_object_ref_sink(made));
            return QStringLiteral("GStreamer's appsrc or pulsesink is missing");
        }
        GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                            G_TYPE_INT, kRate, "channels", G_TYPE_INT, 1, "layout",
                                            G_TYPE_STRING, "interleaved", nullptr);
        // A few blocks ahead of the sink at most, so the clicks stop soon when asked.
        g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "max-bytes",
                     guint64(4 * kBlockSamples * sizeof(qint16)), nullptr);
        gst_caps_unref(caps);
        g_signal_connect(source, "need-data", G_CALLBACK(&ClickTrack::onNeedData), voice.get());
        g_object_set(sink, "device", voice->voice.sink.toUtf8().constData(), "buffer-time",
                     gint64(40000), "latency-time", gint64(10000), "client-name", "bench clicks",
                     nullptr);
        // The bin takes ownership of both elements, so a failure after this leaves them to stop(),
        // which releases the whole pipeline.
        gst_bin_add_many(GST_BIN(_pipeline), source, sink, nullptr);
        if (!gst_element_link(source, sink))
            return QStringLiteral("cannot link the clicks for ") + voice->voice.sink;
    }
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return QStringLiteral("the clicks do not start (are the sinks there?)");
    return {};
}

void ClickTrack::stop() {
    if (!_pipeline)
        return;
    // Going to NULL ends the streaming threads, so no callback can reach a voice once the
    // destructor goes on to free them.
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
}

void ClickTrack::onNeedData(GstElement *source, unsigned, void *data) {
    auto *voice = static_cast<Voice *>(data);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, kBlockSamples * sizeof(qint16), nullptr);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        auto *samples = reinterpret_cast<qint16 *>(map.data);
        for (int i = 0; i < kBlockSamples; ++i)
            samples[i] = qint16(std::lround(voice->sampleAt(voice->nextSample + i)));
        gst_buffer_unmap(buffer, &map);
    }
    // Timestamps come from the running sample count, so no rounding error builds up: sample 960 is
    // stamped 20 ms.
    GST_BUFFER_PTS(buffer) = GstClockTime(voice->nextSample * GST_SECOND / kRate);
    GST_BUFFER_DURATION(buffer) = GstClockTime(kBlockSamples * GST_SECOND / kRate);
    voice->nextSample += kBlockSamples;
    // The push takes ownership of the buffer, so it is not unreferenced here.
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
}

} // namespace voicebench
