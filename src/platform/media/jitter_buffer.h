#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Turns the packets of one received stream into audio at 48 kHz (mono) for the mix.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    // Samples the packet holds; 0 or less when it is not a packet of this codec.
    virtual int samplesIn(const uint8_t *packet, int size) const = 0;
    // Decodes `packet` into out (room for `samples`); with `redundancy` set, the packet
    // lost before it, of `samples` samples, from the copy it carries. A null packet
    // conceals `samples` samples. Returns the samples written, or a negative value.
    virtual int decode(const uint8_t *packet, int size, int16_t *out, int samples,
                       bool redundancy) = 0;
};

// The packets of one stream wait here until their audio is due. The buffer holds each
// packet for as long as the stream's recent jitter asks (at least the configured minimum),
// conceals packets that are lost or late, restores a lost packet from the redundancy of the
// next one where it can, and falls silent when the sender pauses (discontinuous
// transmission, a muted microphone): a silent stream costs nothing to mix. When packets
// keep waiting longer than they need to, it drops a little quiet audio to catch up.
//
// push() may run on any thread; pull() runs on the mixing thread.
class JitterBuffer {
public:
    static constexpr int kRate = 48000;

    struct Settings {
        int minDelayMs = 0;   // never holds packets for less than this
        int maxDelayMs = 200; // nor for more than this
        bool redundancy = true;
    };

    struct Stats {
        uint64_t received = 0;  // packets taken in
        uint64_t decoded = 0;   // played as sent
        uint64_t recovered = 0; // lost, restored from the next packet's redundancy
        uint64_t concealed = 0; // lost or late, concealed (in packets of the stream's size)
        uint64_t late = 0;      // arrived after their audio was played; dropped
        uint64_t dropped = 0;   // audio skipped to bring the delay down (in 10 ms steps)
        uint64_t grown = 0;     // concealment added to make the delay longer
        int targetDelayMs = 0;
        bool playing = false;
    };

    JitterBuffer(std::unique_ptr<FrameDecoder> decoder, Settings settings);

    void push(uint16_t sequence, uint32_t timestamp, const uint8_t *payload, int size,
              int64_t arrivalNs);
    // The stream's next `samples` samples into out. False when it has nothing to play now
    // (before its first packet is due, or while the sender is silent); out is then untouched.
    bool pull(int64_t nowNs, int16_t *out, int samples);
    // Forgets every packet and starts over with the next one (for a muted stream).
    void reset();

    Stats stats() const;

private:
    static constexpr int kSlots = 64;
    static constexpr int kMaxPacket = 1276;
    static constexpr int kMaxFrame = kRate * 120 / 1000;

    struct Slot {
        bool used = false;
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
        int64_t arrivalNs = 0;
        int samples = 0;
        int size = 0;
        std::array<uint8_t, kMaxPacket> data{};
    };

    Slot *earliestFrom(uint32_t timestamp); // drops older packets on the way
    Slot *earliest();
    void decodeInto(const uint8_t *packet, int size, int samples, bool redundancy);
    void noteDelay(uint32_t timestamp, int64_t arrivalNs);
    int64_t targetNs() const;
    void catchUp(int64_t waitedNs);
    void stopPlaying();

    std::unique_ptr<FrameDecoder> _decoder;
    const Settings _settings;
    mutable std::mutex _mutex;
    std::array<Slot, kSlots> _slots;

    bool _playing = false;
    uint32_t _next = 0;        // timestamp of the next audio to decode
    int _frameSamples = 960;   // of the last packet, the unit of concealment
    int _concealedRun = 0;     // samples concealed since the last packet decoded
    std::vector<int16_t> _pcm; // decoded, not played yet
    size_t _pcmStart = 0;

    // Arrival time less sending time of recent packets, whose spread is the jitter.
    std::array<int64_t, 64> _delays{};
    int _delayCount = 0;
    int _delayNext = 0;
    bool _haveLastTimestamp = false;
    uint32_t _lastTimestamp = 0;
    int64_t _sentNs = 0; // the last packet's timestamp on a continuous time line
    int64_t _jitterNs = 0;
    bool _lossy = false; // a packet went missing lately
    int64_t _lossUntilNs = 0;

    // The least time packets waited over the current window, to see when to catch up.
    int64_t _leastWaitNs = INT64_MAX;
    int _waitCount = 0;
    int _catchUpBy = 0; // samples of audio still to drop
    int64_t _catchUpSinceNs = 0;
    // Samples of concealment still to add to the delay, for packets that came too late.
    int _growBy = 0;
    int64_t _growSinceNs = 0;
    bool _lastQuiet = false; // the packet decoded last was quiet

    Stats _stats;
};
