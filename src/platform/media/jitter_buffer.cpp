#include "platform/media/jitter_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kConcealStep = JitterBuffer::kRate / 100; // 10 ms
// Packets missing for longer than this while packets after them are here: the sender
// paused (or restarted) rather than the network losing them.
constexpr int kLongestLoss = JitterBuffer::kRate * 120 / 1000;
// With nothing to play for this long, the sender has stopped talking: fall silent.
constexpr int kIdleAfter = JitterBuffer::kRate * 60 / 1000;
// Safety on top of the measured jitter.
constexpr int64_t kMarginNs = 1'000'000;
// After a packet went missing, the buffer holds one packet more for this long, so the next
// loss can be restored from the redundancy of the packet after it.
constexpr int64_t kLossMemoryNs = 5'000'000'000;
// Decoded packets per look at how long packets waited (five seconds of 20 ms packets): the
// delay grows at once when packets come late, and comes down only after a long calm, so it
// does not swing with a sender whose packets come in bursts.
constexpr int kWaitWindow = 250;
// The most the hold grows by at once for packets that came too late.
constexpr int kLongestGrowth = JitterBuffer::kRate * 60 / 1000;
// Audio below this peak may be dropped (or concealment added) without being heard.
constexpr int kQuietPeak = 1000;
constexpr int64_t kCatchUpPatienceNs = 1'000'000'000;

int64_t samplesToNs(int64_t samples) {
    return samples * 1'000'000'000 / JitterBuffer::kRate;
}

} // namespace

JitterBuffer::JitterBuffer(std::unique_ptr<FrameDecoder> decoder, Settings settings)
    : _decoder(std::move(decoder)), _settings(settings) {
    _pcm.reserve(4 * kMaxFrame);
}

void JitterBuffer::push(uint16_t sequence, uint32_t timestamp, const uint8_t *payload, int size,
                        int64_t arrivalNs) {
    if (!payload || size <= 0 || size > kMaxPacket)
        return;
    const int samples = _decoder->samplesIn(payload, size);
    if (samples <= 0 || samples > kMaxFrame)
        return;
    std::lock_guard lock(_mutex);
    ++_stats.received;
    noteDelay(timestamp, arrivalNs); // a late packet is what the hold must learn from
    if (_playing && int32_t(timestamp + uint32_t(samples) - _next) <= 0) {
        const uint32_t playing = _next - uint32_t(_pcm.size() - _pcmStart);
        const int lateBy = int(int32_t(playing - timestamp));
        if (lateBy > kRate / 2) {
            // Far behind what plays: the sender started a new time line (a new
            // microphone, say). Follow it from here.
            for (Slot &slot : _slots)
                slot.used = false;
            stopPlaying();
        } else {
            ++_stats.late; // its audio was concealed already
            // The hold was too short for it: grow it by as much, at the next quiet moment.
            if (lateBy > 0) {
                const int steps = (lateBy + kConcealStep - 1) / kConcealStep;
                _growBy = std::clamp(steps * kConcealStep, _growBy, kLongestGrowth);
            }
            return;
        }
    }
    Slot &slot = _slots[sequence % kSlots];
    if (slot.used && slot.sequence == sequence && slot.timestamp == timestamp)
        return; // a duplicate
    slot.used = true;
    slot.sequence = sequence;
    slot.timestamp = timestamp;
    slot.arrivalNs = arrivalNs;
    slot.samples = samples;
    slot.size = size;
    std::memcpy(slot.data.data(), payload, size_t(size));
}

void JitterBuffer::noteDelay(uint32_t timestamp, int64_t arrivalNs) {
    int64_t sentNs = 0;
    if (_haveLastTimestamp) {
        const int32_t step = int32_t(timestamp - _lastTimestamp);
        if (std::abs(int64_t(step)) > int64_t(kRate) * 10) {
            _delayCount = 0; // a new time line (the sender restarted)
            _sentNs = 0;
        } else {
            sentNs = _sentNs + samplesToNs(step);
        }
    }
    // A reordered packet is measured where it belongs; the latest stays the reference.
    if (!_haveLastTimestamp || int32_t(timestamp - _lastTimestamp) >= 0 || _delayCount == 0) {
        _haveLastTimestamp = true;
        _lastTimestamp = timestamp;
        _sentNs = sentNs;
    }
    _delays[size_t(_delayNext)] = arrivalNs - sentNs;
    _delayNext = (_delayNext + 1) % int(_delays.size());
    _delayCount = std::min(_delayCount + 1, int(_delays.size()));
    if (_delayCount < 2 || _delayNext % 8 != 0)
        return;
    // The spread of the delays over the window, without its worst twentieth.
    std::array<int64_t, 64> sorted{};
    std::copy_n(_delays.begin(), _delayCount, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + _delayCount);
    const int high = std::max(0, (_delayCount * 95) / 100 - 1);
    _jitterNs = sorted[size_t(high)] - sorted[0];
}

int64_t JitterBuffer::targetNs() const {
    const int64_t least = int64_t(_settings.minDelayMs) * 1'000'000;
    const int64_t most = int64_t(_settings.maxDelayMs) * 1'000'000;
    int64_t wanted = _jitterNs + kMarginNs;
    if (_lossy && _settings.redundancy)
        wanted = std::max(wanted, samplesToNs(_frameSamples) + kMarginNs);
    return std::clamp(wanted, least, std::max(least, most));
}

JitterBuffer::Slot *JitterBuffer::earliest() {
    Slot *best = nullptr;
    for (Slot &slot : _slots)
        if (slot.used && (!best || int32_t(slot.timestamp - best->timestamp) < 0))
            best = &slot;
    return best;
}

JitterBuffer::Slot *JitterBuffer::earliestFrom(uint32_t timestamp) {
    Slot *best = nullptr;
    for (Slot &slot : _slots) {
        if (!slot.used)
            continue;
        if (int32_t(slot.timestamp + uint32_t(slot.samples) - timestamp) <= 0) {
            slot.used = false; // its audio has been played or concealed
            continue;
        }
        if (!best || int32_t(slot.timestamp - best->timestamp) < 0)
            best = &slot;
    }
    return best;
}

void JitterBuffer::decodeInto(const uint8_t *packet, int size, int samples, bool redundancy) {
    if (samples <= 0)
        return;
    const size_t end = _pcm.size();
    _pcm.resize(end + size_t(std::max(samples, kMaxFrame)));
    int written = _decoder->decode(packet, size, _pcm.data() + end, samples, redundancy);
    if (written < 0 && packet) // a damaged packet: conceal it instead
        written = _decoder->decode(nullptr, 0, _pcm.data() + end, samples, false);
    if (written < 0) {
        std::fill_n(_pcm.data() + end, samples, int16_t(0));
        written = samples;
    }
    _pcm.resize(end + size_t(written));
}

void JitterBuffer::catchUp(int64_t waitedNs) {
    // The packet that came last in a whole window still waited longer than it had to: the
    // delay can come down. (It has to wait out one packet more while losses are recent.)
    _leastWaitNs = std::min(_leastWaitNs, waitedNs);
    if (++_waitCount < kWaitWindow)
        return;
    int64_t needed = kMarginNs;
    if (_lossy && _settings.redundancy)
        needed += samplesToNs(_frameSamples);
    needed = std::max(needed, int64_t(_settings.minDelayMs) * 1'000'000);
    // Down by whole steps, to within one step of what is needed: the delay settles at the
    // same point whatever it was before.
    const int64_t excess = _leastWaitNs - needed;
    const int steps = int(excess / samplesToNs(kConcealStep));
    if (_catchUpBy == 0 && _growBy == 0 && steps > 0)
        _catchUpBy = steps * kConcealStep;
    _leastWaitNs = INT64_MAX;
    _waitCount = 0;
}

void JitterBuffer::stopPlaying() {
    _playing = false;
    _growBy = 0;
    _lastQuiet = false;
    _pcm.clear();
    _pcmStart = 0;
    _concealedRun = 0;
    _catchUpBy = 0;
    _leastWaitNs = INT64_MAX;
    _waitCount = 0;
}

bool JitterBuffer::pull(int64_t nowNs, int16_t *out, int samples) {
    std::lock_guard lock(_mutex);
    bool stop = false;
    auto start = [&]() -> bool {
        Slot *first = earliest();
        if (!first || nowNs - first->arrivalNs < targetNs())
            return false;
        _playing = true;
        _next = first->timestamp;
        _concealedRun = 0;
        _catchUpSinceNs = nowNs;
        return true;
    };
    if (_lossy && nowNs >= _lossUntilNs)
        _lossy = false;
    if (!_playing && !start())
        return false;

    while (_pcm.size() - _pcmStart < size_t(samples)) {
        Slot *packet = earliestFrom(_next);
        // Due: it starts here, or started in audio already concealed (then only its rest
        // is played).
        const bool due = packet && int32_t(packet->timestamp - _next) <= 0;
        if (due && _growBy > 0 && (_lastQuiet || nowNs - _growSinceNs > kCatchUpPatienceNs)) {
            // Concealment before this packet: everything after it waits that much longer.
            const int step = std::min(_growBy, 2 * kConcealStep);
            decodeInto(nullptr, 0, step, false);
            _growBy -= step;
            _growSinceNs = nowNs;
            ++_stats.grown;
            continue;
        }
        if (due) {
            const int64_t waited = nowNs - packet->arrivalNs;
            const size_t before = _pcm.size();
            decodeInto(packet->data.data(), packet->size, kMaxFrame, false);
            const size_t played =
                std::min(_pcm.size() - before, size_t(int32_t(_next - packet->timestamp)));
            _pcm.erase(_pcm.begin() + std::ptrdiff_t(before),
                       _pcm.begin() + std::ptrdiff_t(before + played));
            packet->used = false;
            _next = packet->timestamp + uint32_t(packet->samples);
            _frameSamples = packet->samples;
            _concealedRun = 0;
            ++_stats.decoded;
            catchUp(waited);
            const int16_t *frame = _pcm.data() + before;
            const size_t length = _pcm.size() - before;
            _lastQuiet = (_catchUpBy > 0 || _growBy > 0) &&
                         std::all_of(frame, frame + length,
                                     [](int16_t s) { return std::abs(s) < kQuietPeak; });
            if (_growBy == 0)
                _growSinceNs = nowNs;
            if (_catchUpBy > 0) {
                if (_lastQuiet || nowNs - _catchUpSinceNs > kCatchUpPatienceNs) {
                    // At most the frame just decoded, in whole steps.
                    const size_t drop =
                        std::min(length / kConcealStep * kConcealStep, size_t(_catchUpBy));
                    _pcm.resize(_pcm.size() - drop);
                    _catchUpBy -= int(drop);
                    _stats.dropped += drop / kConcealStep;
                    _catchUpSinceNs = nowNs;
                }
            } else {
                _catchUpSinceNs = nowNs;
            }
            continue;
        }
        if (packet) {
            int gap = int(int32_t(packet->timestamp - _next));
            if (gap > kLongestLoss) {
                // The sender paused and goes on: start again from its packet, once due.
                stopPlaying();
                if (!start())
                    break;
                continue;
            }
            // Audio is missing before this packet: lost, or overtaken.
            _lossUntilNs = nowNs + kLossMemoryNs;
            _lossy = true;
            // What was concealed while waiting for it stands for it. But when the hold is
            // short of a packet, one packet of that becomes delay instead, so that the
            // packet before this one is restored from its redundancy and the next loss
            // finds the packet after it already here.
            const bool shortOfAPacket = _settings.redundancy && gap >= packet->samples &&
                                        nowNs - packet->arrivalNs < samplesToNs(packet->samples);
            const int covered =
                std::min(_concealedRun, shortOfAPacket ? gap - packet->samples : gap);
            if (covered > 0) {
                _next += uint32_t(covered);
                _concealedRun -= covered;
                gap -= covered;
                if (gap == 0) {
                    ++_stats.concealed;
                    continue;
                }
            }
            _concealedRun = 0;
            if (_settings.redundancy && gap == packet->samples) {
                decodeInto(packet->data.data(), packet->size, gap, true);
                ++_stats.recovered;
                _next += uint32_t(gap);
            } else {
                const int step = std::min(gap, _frameSamples);
                decodeInto(nullptr, 0, step, false);
                ++_stats.concealed;
                _next += uint32_t(step);
            }
            continue;
        }
        // Nothing to play: the next packet is late (the delay grows by what is concealed
        // now) or the sender has stopped talking.
        if (_concealedRun >= kIdleAfter) {
            stop = true;
            break;
        }
        decodeInto(nullptr, 0, kConcealStep, false);
        _concealedRun += kConcealStep;
    }

    const size_t available = std::min(_pcm.size() - _pcmStart, size_t(samples));
    const bool any = available > 0;
    std::memcpy(out, _pcm.data() + _pcmStart, available * sizeof(int16_t));
    std::fill(out + available, out + samples, int16_t(0));
    _pcmStart += available;
    if (_pcmStart == _pcm.size()) {
        _pcm.clear();
        _pcmStart = 0;
    } else if (_pcmStart > size_t(2 * kMaxFrame)) {
        _pcm.erase(_pcm.begin(), _pcm.begin() + std::ptrdiff_t(_pcmStart));
        _pcmStart = 0;
    }
    if (stop)
        stopPlaying();
    return any;
}

void JitterBuffer::reset() {
    std::lock_guard lock(_mutex);
    for (Slot &slot : _slots)
        slot.used = false;
    stopPlaying();
    _delayCount = 0;
    _haveLastTimestamp = false;
    _sentNs = 0;
    _jitterNs = 0;
}

JitterBuffer::Stats JitterBuffer::stats() const {
    std::lock_guard lock(_mutex);
    Stats stats = _stats;
    stats.targetDelayMs = int(targetNs() / 1'000'000);
    stats.playing = _playing;
    return stats;
}
