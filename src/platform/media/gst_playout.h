#pragma once

#include "platform/media/gst_tick_receive.h"
#include "platform/media/jitter_buffer.h"

#include <atomic>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <vector>

// One received stream on its way to the mix: its jitter buffer and decoder, its gain and
// mute. Packets come in on whichever thread received them.
class PlayoutStream {
public:
    explicit PlayoutStream(JitterBuffer::Settings settings);

    // Takes in one received RTP packet; others are ignored.
    void push(GstBuffer *rtp);
    void setGain(double gain) { _gain.store(float(gain), std::memory_order_relaxed); }
    void setEnabled(bool enabled) { _enabled.store(enabled, std::memory_order_relaxed); }
    JitterBuffer::Stats stats() const { return _buffer.stats(); }

private:
    friend class GstPlayout;
    JitterBuffer _buffer;
    std::atomic<float> _gain{1.0f};
    std::atomic<bool> _enabled{true};
};

// The playback mix. The engine's silent, clock-driven source makes one block of silence
// per tick; this adds every received stream into it on that same thread, and reads the
// peers' sockets first (TickReceive), so received audio costs no thread wake-up of its own
// however many peers there are. The block is due at the output right after it is made:
// the source is announced as adding no latency.
class GstPlayout {
public:
    GstPlayout(int blockMs, JitterBuffer::Settings settings, GstClock *clock);
    ~GstPlayout();
    GstPlayout(const GstPlayout &) = delete;
    GstPlayout &operator=(const GstPlayout &) = delete;

    // Makes the blocks leaving `pad` (the silent source's) the mix.
    void install(GstPad *pad);

    std::shared_ptr<PlayoutStream> addStream();
    void removeStream(const std::shared_ptr<PlayoutStream> &stream);

    // What each stream's jitter buffer has seen, in the order the streams came.
    std::vector<JitterBuffer::Stats> streamStats();

    TickReceive &receive() { return _receive; }
    // The pipeline has stopped.
    void shutdown() { _receive.shutdown(); }

private:
    static GstPadProbeReturn onBlock(GstPad *pad, GstPadProbeInfo *info, gpointer self);
    static GstPadProbeReturn onLatency(GstPad *pad, GstPadProbeInfo *info, gpointer self);
    void mix(GstPadProbeInfo *info);

    const int _blockSamples;
    const JitterBuffer::Settings _settings;
    TickReceive _receive;
    std::mutex _mutex;
    std::vector<std::shared_ptr<PlayoutStream>> _streams; // guarded by _mutex
    // The mixing thread's.
    std::vector<std::shared_ptr<PlayoutStream>> _mixing;
    std::vector<int32_t> _sum;
    std::vector<int16_t> _decoded;
};

// Arrival time of a packet, on the clock the jitter buffers measure with.
int64_t playoutNowNs();
