/*
 * Mixes the received streams into the blocks of a silent source, on the thread that pushes those
 * blocks. PlayoutStream::push() files each RTP packet in its stream's jitter buffer with the
 * arrival time. When a block passes the probed pad, mix() ticks the receiver, pulls one block from
 * each enabled stream, sums them in 32 bits and writes the clamped result over the silence. The
 * mutex guards only the stream list; gain and mute are atomics read once per block.
 */
#include "platform/media/gst_playout.h"

#include "platform/media/opus_frame_decoder.h"

#include <algorithm>
#include <gst/rtp/gstrtpbuffer.h>

int64_t playoutNowNs() {
    // Microseconds become nanoseconds here. push() and mix() both use this clock, so arrival and
    // playout times can be compared.
    return g_get_monotonic_time() * 1000;
}

PlayoutStream::PlayoutStream(JitterBuffer::Settings settings)
    : _buffer(std::make_unique<OpusFrameDecoder>(), settings) {
}

void PlayoutStream::push(GstBuffer *rtp) {
    GstRTPBuffer packet = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(rtp, GST_MAP_READ, &packet))
        return;
    const int64_t now = playoutNowNs();
    _buffer.push(gst_rtp_buffer_get_seq(&packet), gst_rtp_buffer_get_timestamp(&packet),
                 static_cast<const uint8_t *>(gst_rtp_buffer_get_payload(&packet)),
                 int(gst_rtp_buffer_get_payload_len(&packet)), now);
    // The payload pointer reaches into the mapped packet, so the unmapping has to wait until the
    // jitter buffer has taken it in.
    gst_rtp_buffer_unmap(&packet);
}

GstPlayout::GstPlayout(int blockMs, JitterBuffer::Settings settings, GstClock *clock)
    : _blockSamples(JitterBuffer::kRate / 1000 * blockMs), _settings(settings), _receive(clock) {
    _sum.resize(size_t(_blockSamples));
    _decoded.resize(size_t(_blockSamples));
}

GstPlayout::~GstPlayout() {
    shutdown();
}

void GstPlayout::install(GstPad *pad) {
    // Both probes get a plain `this`, so this object has to outlive the data flow through the pad.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &GstPlayout::onBlock, this, nullptr);
    // PULL makes the probe run once the query has been answered, when there is a latency to
    // overwrite.
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PULL),
                      &GstPlayout::onLatency, this, nullptr);
}

std::shared_ptr<PlayoutStream> GstPlayout::addStream() {
    // Built before locking, so the mixing thread does not wait for a decoder to be set up.
    auto stream = std::make_shared<PlayoutStream>(_settings);
    std::lock_guard lock(_mutex);
    _streams.push_back(stream);
    return stream;
}

void GstPlayout::removeStream(const std::shared_ptr<PlayoutStream> &stream) {
    std::lock_guard lock(_mutex);
    // A block being mixed may still hold the stream through _mixing, so it can sound until that
    // block is done.
    std::erase(_streams, stream);
}

std::vector<JitterBuffer::Stats> GstPlayout::streamStats() {
    std::lock_guard lock(_mutex);
    std::vector<JitterBuffer::Stats> stats;
    for (const std::shared_ptr<PlayoutStream> &stream : _streams)
        stats.push_back(stream->stats());
    return stats;
}

// The silent source's blocks are pushed when their time comes, so what is mixed into one
// can play right away: the source adds no latency of its own.
GstPadProbeReturn GstPlayout::onLatency(GstPad *, GstPadProbeInfo *info, gpointer) {
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        gboolean live = FALSE;
        GstClockTime least = 0, most = 0;
        gst_query_parse_latency(query, &live, &least, &most);
        gst_query_set_latency(query, live, 0, most);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn GstPlayout::onBlock(GstPad *, GstPadProbeInfo *info, gpointer self) {
    static_cast<GstPlayout *>(self)->mix(info);
    return GST_PAD_PROBE_OK;
}

void GstPlayout::mix(GstPadProbeInfo *info) {
    _receive.tick();
    {
        std::lock_guard lock(_mutex);
        // Copying the pointers keeps the lock short and the streams alive while they are decoded
        // without it.
        _mixing.assign(_streams.cbegin(), _streams.cend());
    }
    const int64_t now = playoutNowNs();
    bool any = false;
    for (const std::shared_ptr<PlayoutStream> &stream : _mixing) {
        if (!stream->_enabled.load(std::memory_order_relaxed)) {
            stream->_buffer.reset();
            continue;
        }
        if (!stream->_buffer.pull(now, _decoded.data(), _blockSamples))
            continue;
        const float gain = stream->_gain.load(std::memory_order_relaxed);
        // Cleared only for the first stream that has audio, so a silent tick skips this work.
        if (!any)
            std::fill(_sum.begin(), _sum.end(), 0);
        any = true;
        if (gain == 1.0f) {
            for (int i = 0; i < _blockSamples; ++i)
                _sum[size_t(i)] += _decoded[size_t(i)];
        } else {
            // The product is cut towards zero: a sample of 1001 at gain 0.5 adds 500.
            for (int i = 0; i < _blockSamples; ++i)
                _sum[size_t(i)] += int32_t(float(_decoded[size_t(i)]) * gain);
        }
    }
    _mixing.clear();
    if (!any)
        return; // the block stays silent

    // This may return a copy and gives up the old reference, so the probe info must be pointed at
    // the result.
    GstBuffer *block = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = block;
    GST_BUFFER_FLAG_UNSET(block, GST_BUFFER_FLAG_GAP); // it holds sound now
    GstMapInfo map;
    if (!gst_buffer_map(block, &map, GST_MAP_WRITE))
        return;
    auto *samples = reinterpret_cast<int16_t *>(map.data);
    const size_t count = std::min(map.size / sizeof(int16_t), size_t(_blockSamples));
    // Two streams at 30000 sum to 60000, which is written as 32767 instead of wrapping round.
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::clamp(_sum[i], int32_t(-32768), int32_t(32767)));
    gst_buffer_unmap(block, &map);
}
