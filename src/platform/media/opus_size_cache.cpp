// libopus's multistream encoder and decoder, which GStreamer's opusenc and opusdec use, ask
// opus_encoder_get_size and opus_decoder_get_size for the size of a stream's state on every
// frame. In builds with custom modes (Debian's), each answer probes the CPU with `cpuid`,
// which in a virtual machine exits to the hypervisor: with seven peers that was a tenth of
// the voice CPU. The sizes depend on the channel count alone, so the first answer from the
// library is kept and given again. libopus reaches these two functions through its PLT, so
// the definitions here, in a library loaded before it, are the ones it calls.
#include "platform/media/opus_size_cache.h"

#if defined(__linux__)
#include <atomic>
#include <dlfcn.h>

extern "C" int opus_decoder_get_size(int channels);
extern "C" int opus_encoder_get_size(int channels);

namespace {
using SizeFunction = int (*)(int);

int cachedSize(const char *name, std::atomic<int> (&cache)[3], int channels) {
    if (channels == 1 || channels == 2) {
        const int known = cache[channels].load(std::memory_order_relaxed);
        if (known > 0)
            return known;
    }
    // The library's own function. GStreamer loads libopus privately (RTLD_LOCAL), out of
    // RTLD_NEXT's reach; it is loaded, since it is the caller, so ask it directly.
    SizeFunction real = nullptr;
    if (void *library = dlopen("libopus.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
        real = reinterpret_cast<SizeFunction>(dlsym(library, name));
        dlclose(library);
    }
    if (!real)
        real = reinterpret_cast<SizeFunction>(dlsym(RTLD_NEXT, name));
    if (!real || real == &opus_decoder_get_size || real == &opus_encoder_get_size)
        return 0; // libopus takes 0 as an invalid channel count and fails cleanly
    const int size = real(channels);
    if ((channels == 1 || channels == 2) && size > 0)
        cache[channels].store(size, std::memory_order_relaxed);
    return size;
}

std::atomic<int> decoderSizes[3];
std::atomic<int> encoderSizes[3];
} // namespace

extern "C" __attribute__((visibility("default"))) int opus_decoder_get_size(int channels) {
    return cachedSize("opus_decoder_get_size", decoderSizes, channels);
}

extern "C" __attribute__((visibility("default"))) int opus_encoder_get_size(int channels) {
    return cachedSize("opus_encoder_get_size", encoderSizes, channels);
}

int opussizes::cachedDecoderSize(int channels) {
    return channels == 1 || channels == 2 ? decoderSizes[channels].load() : 0;
}

int opussizes::cachedEncoderSize(int channels) {
    return channels == 1 || channels == 2 ? encoderSizes[channels].load() : 0;
}
#else
int opussizes::cachedDecoderSize(int) {
    return 0;
}

int opussizes::cachedEncoderSize(int) {
    return 0;
}
#endif

void opussizes::keep() {
}
