/*
 * Decodes one stream through a single libopus state that carries over between calls, so packets
 * must come in playing order.
 */
#include "platform/media/opus_frame_decoder.h"

#include <opus.h>

OpusFrameDecoder::OpusFrameDecoder() {
    int error = OPUS_OK;
    _decoder = opus_decoder_create(JitterBuffer::kRate, 1, &error);
    // After a failed creation decode() answers -1, while samplesIn() still works because it reads
    // only the packet.
    if (error != OPUS_OK)
        _decoder = nullptr;
}

OpusFrameDecoder::~OpusFrameDecoder() {
    if (_decoder)
        opus_decoder_destroy(_decoder);
}

int OpusFrameDecoder::samplesIn(const uint8_t *packet, int size) const {
    return opus_packet_get_nb_samples(packet, size, JitterBuffer::kRate);
}

int OpusFrameDecoder::decode(const uint8_t *packet, int size, int16_t *out, int samples,
                             bool redundancy) {
    if (!_decoder)
        return -1;
    // For concealment or redundancy, `samples` must be exactly the missing length, a multiple of
    // 2.5 ms (120 samples at 48 kHz).
    return opus_decode(_decoder, packet, packet ? size : 0, out, samples, redundancy ? 1 : 0);
}
