// Feeds arbitrary bytes to the kit sound decoder (libsndfile from memory, mixed down to mono, a
// stereo file's sides kept): a sound or a reason, a sound within the length limit, every sample
// finite within the level kept; the kit loader's path, converted as it decodes, accepts the same
// and stays finite on both sides.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sound/SoundDecode.h"

using namespace ry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodedSound sound;
  std::string error;
  DecodeLimits limits;
  limits.maxSeconds = 2;  // keeps each run short; the limit's check is what is exercised
  const bool ok = decodeSound({data, size}, sound, error, limits);
  if (ok == !error.empty()) std::abort();
  if (!ok) return 0;
  if (static_cast<double>(sound.mono.size()) > limits.maxSeconds * sound.rate + 1) std::abort();
  if (sound.left.size() != sound.right.size()) std::abort();
  if (!sound.left.empty() && (sound.channels != 2 || sound.left.size() != sound.mono.size()))
    std::abort();
  for (const auto* side : {&sound.mono, &sound.left, &sound.right}) {
    for (float v : *side) {
      if (!std::isfinite(v) || std::fabs(v) > kMaxDecodedLevel) std::abort();
    }
  }
  std::string why;
  const auto kit = decodeKitSound({data, size}, 48000, 1.0f, 0.0f, why, limits);
  if (!kit) std::abort();
  if (kit->stereo() != (sound.channels == 2 && !sound.left.empty())) std::abort();
  for (const auto* side : {&kit->padded, &kit->paddedRight}) {
    for (float v : *side) {
      if (!std::isfinite(v)) std::abort();
    }
  }
  return 0;
}
