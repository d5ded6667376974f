#pragma once

#include "platform/media/jitter_buffer.h"

struct OpusDecoder;

// libopus decoding one received stream to 48 kHz mono (a stereo stream is mixed down).
class OpusFrameDecoder final : public FrameDecoder {
public:
    OpusFrameDecoder();
    ~OpusFrameDecoder() override;
    OpusFrameDecoder(const OpusFrameDecoder &) = delete;
    OpusFrameDecoder &operator=(const OpusFrameDecoder &) = delete;

    bool isValid() const { return _decoder != nullptr; }
    int samplesIn(const uint8_t *packet, int size) const override;
    int decode(const uint8_t *packet, int size, int16_t *out, int samples,
               bool redundancy) override;

private:
    OpusDecoder *_decoder = nullptr;
};
