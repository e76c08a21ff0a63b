// Writing PCM data as a RIFF/WAVE file through libsndfile.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ry {

struct PcmFormat {
  int channels = 1;
  int sampleRate = 22050;
  int bitsPerSample = 8;  // 8 (unsigned), 16, 24 or 32 (signed little-endian)
};

// Writes `data` (interleaved frames, in the byte layout WAV files use) under `path` with
// writeFileAtomically, so the target is replaced only once the new file is complete.
bool writePcmWav(const std::string& path, const PcmFormat& format,
                 std::span<const std::uint8_t> data, std::string* error = nullptr);

}  // namespace ry
