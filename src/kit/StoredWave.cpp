// The finishing stage of every kit sound, and the stored file layout.
#include "kit/StoredWave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/Filters.h"
#include "kit/Kit.h"
#include "kit/Recipes.h"
#include "kit/Rng.h"

namespace ry::kit {

namespace {

constexpr double kPeak = 0.9;
constexpr int kFadeInSamples = 8;    // ~0.4 ms: keeps the attack sharp
constexpr int kFadeOutSamples = 66;  // 3 ms: the reversed sounds end loud

// Raised-cosine gain that is exactly 0 on the first and last sample.
double edgeGain(std::size_t i, std::size_t n) {
  auto ramp = [](double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * x); };
  const double fromStart = static_cast<double>(i) / kFadeInSamples;
  const double toEnd = static_cast<double>(n - 1 - i) / kFadeOutSamples;
  return ramp(std::min(1.0, fromStart)) * ramp(std::min(1.0, toEnd));
}

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}

void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  // Byte by byte: g++ 12 at -O2 warns falsely about a range insert into an empty vector.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> quantiseSound(std::span<const double> signal, std::uint64_t seed) {
  const std::size_t n = signal.size();
  double peak = 0.0;
  for (double v : signal) peak = std::max(peak, std::abs(v));
  const double scale = peak > 0.0 ? kPeak * 127.0 / peak : 0.0;
  Rng rng(seed);
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double dither = rng.uniform() - rng.uniform();  // triangular, ±1 LSB
    // The dither fades with the signal, so the silent ends carry no noise either.
    const double v = 128.0 + edgeGain(i, n) * (signal[i] * scale + dither);
    out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 1L, 255L));
  }
  return out;
}

std::vector<std::uint8_t> wrapInWave(std::span<const std::uint8_t> samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size());
  std::vector<std::uint8_t> out;
  out.reserve(kWaveHeaderBytes + samples.size() + 3);
  putTag(out, "RIFF");
  putLe(out, 36 + dataBytes, 4);  // the padding is not part of any chunk
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putLe(out, 16, 4);           // fmt chunk size
  putLe(out, 1, 2);            // PCM
  putLe(out, 1, 2);            // mono
  putLe(out, kStoredRate, 4);  // samples per second
  putLe(out, kStoredRate, 4);  // bytes per second
  putLe(out, 1, 2);            // block align
  putLe(out, 8, 2);            // bits per sample
  putTag(out, "data");
  putLe(out, dataBytes, 4);
  out.insert(out.end(), samples.begin(), samples.end());
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

std::vector<std::uint8_t> renderStoredWave(int k) {
  if (k < 0 || k >= kKitSounds) return {};
  const std::vector<double> synth = renderRecipe(k);
  const std::vector<double> stored = decimateByFour(synth);
  return wrapInWave(quantiseSound(stored, 0x5EED0000u + static_cast<std::uint64_t>(k)));
}

}  // namespace ry::kit
