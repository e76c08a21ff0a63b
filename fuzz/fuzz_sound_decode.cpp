// Feeds arbitrary bytes to the kit sound decoder (libsndfile from memory, mixed down to mono):
// a sound or a reason, a sound within the length limit, every sample finite within the level
// kept; the kit loader's path, converted as it decodes, accepts the same and stays finite.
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
  for (float v : sound.mono) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxDecodedLevel) std::abort();
  }
  std::string why;
  const auto kit = decodeKitSound({data, size}, 48000, 1.0f, 0.0f, why, limits);
  if (!kit) std::abort();
  for (float v : kit->padded) {
    if (!std::isfinite(v)) std::abort();
  }
  return 0;
}
