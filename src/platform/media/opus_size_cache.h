#pragma once

// Keeps the Opus state sizes that libopus works out on every frame; see opus_size_cache.cpp.
namespace opussizes {
// Links the cache into the program; does nothing else.
void keep();
// What libopus asked for and was given, for 1 or 2 channels; 0 while it has not asked.
int cachedDecoderSize(int channels);
int cachedEncoderSize(int channels);
} // namespace opussizes
