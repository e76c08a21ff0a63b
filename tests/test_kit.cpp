// Tests of the built-in kit: the stored file of every sound, its names, and that the sounds have
// the character their names promise (measured on the embedded bytes, as the program plays them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "kit/Kit.h"
#include "kit/StoredWave.h"

namespace {

using ry::kit::dataChunkBytes;
using ry::kit::kKitSounds;
using ry::kit::longName;
using ry::kit::sampleData;
using ry::kit::shortName;
using ry::kit::storedWave;

// One row per kit sound: its index, both names and the length of its data chunk in bytes.
struct KitRow {
  int k;
  const char* longName;
  const char* shortName;
  int dataBytes;
};

const KitRow kKit[] = {
    {0, "01 KICK 1", "Kick 1", 1614},        {1, "01 KICK 2", "Kick 2", 666},
    {2, "01 KICK 3", "Kick 3", 2870},        {3, "01 KICK 4", "Kick 4", 3094},
    {4, "02 SNARE 1", "Snare 1", 2409},      {5, "02 SNARE 2", "Snare 2", 2694},
    {6, "02 SNARE 3", "Snare 3", 2634},      {7, "02 SNARE 4", "Snare 4", 4627},
    {8, "03 CLOSED HH", "Cl. HH", 1384},     {9, "03 OPEN HH", "Op. HH", 9102},
    {10, "04 BONGO 1", "Bongo 1", 905},      {11, "04 BONGO 2", "Bongo 2", 3187},
    {12, "05 COWBELL", "Cowbell", 1821},     {13, "06 CRASH", "Crash", 15361},
    {14, "06 REV CRASH", "R. Crash", 16954}, {15, "07 REV RIDE", "R. Ride", 3051},
    {16, "07 RIDE", "Ride", 5657},           {17, "09 TAMBOURINE", "Tamb.", 1192},
    {18, "10 TOM 1", "Tom 1", 6501},         {19, "10 TOM 2", "Tom 2", 6446},
    {20, "10 TOM 3", "Tom 3", 6241},
};

// Readable test output instead of a byte dump of the row.
void PrintTo(const KitRow& row, std::ostream* os) {
  *os << row.k << " " << row.longName;
}

// Kit indices by name for the character tests, matching the rows of kKit.
constexpr int kKick1 = 0, kSnare1 = 4, kClosedHat = 8, kOpenHat = 9, kCrash = 13;
constexpr int kRevCrash = 14, kRevRide = 15, kTom1 = 18;
// Sample rate of every stored sound, as the header test checks.
constexpr double kRate = 22050.0;

// Reads width bytes from at as a little-endian number, building it from the last byte back; bytes
// 16, 0, 0, 0 give 16.
std::uint32_t le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int b = width - 1; b >= 0; --b) v = (v << 8) | bytes[at + b];
  return v;
}

// Four bytes as text, for the chunk tags of a RIFF header.
std::string tag(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// The data chunk of sound k as signed values around silence (-127..127).
std::vector<double> signalOf(int k) {
  // 8-bit WAV samples are unsigned around 128; only dataChunkBytes samples are taken, so the zero
  // padding after the chunk is left out.
  const auto data = sampleData(k);
  std::vector<double> x(static_cast<std::size_t>(dataChunkBytes(k)));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = data[i] - 128.0;
  return x;
}

// Power of x at one frequency: a single DFT bin evaluated with the Goertzel recurrence.
double powerAt(const std::vector<double>& x, double hz) {
  // The result is the squared magnitude of that bin; max with 0 clamps a small negative value that
  // rounding can leave.
  const double c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
  double s1 = 0.0, s2 = 0.0;
  for (double v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2);
}

// Power of sound k on a 10 Hz grid from 10 Hz to the Nyquist frequency. Several tests look at
// the same sounds, so each spectrum is computed once.
constexpr double kGridHz = 10.0;
const std::vector<double>& spectrumOf(int k) {
  // The static map keeps spectra between tests; try_emplace adds an empty vector only the first
  // time k is asked for, and only then is it filled.
  static std::map<int, std::vector<double>> cache;
  auto [it, added] = cache.try_emplace(k);
  if (added) {
    const auto x = signalOf(k);
    // Bins run from 10 Hz up to 11020 Hz, below Nyquist at 11025 Hz: 1102 bins.
    for (double hz = kGridHz; hz < kRate / 2; hz += kGridHz) it->second.push_back(powerAt(x, hz));
  }
  return it->second;
}

// Bin 0 is 10 Hz, bin 1 is 20 Hz, and so on.
double gridHz(std::size_t bin) {
  return kGridHz * static_cast<double>(bin + 1);
}

// Power-weighted mean frequency.
double centroidHz(int k) {
  const auto& power = spectrumOf(k);
  double weighted = 0.0, total = 0.0;
  for (std::size_t b = 0; b < power.size(); ++b) {
    weighted += gridHz(b) * power[b];
    total += power[b];
  }
  return weighted / total;
}

// Share of the power at 1.5 kHz and above: a snare's wires, not its shell or a drum's body.
double highShare(int k) {
  const auto& power = spectrumOf(k);
  double high = 0.0, total = 0.0;
  for (std::size_t b = 0; b < power.size(); ++b) {
    total += power[b];
    if (gridHz(b) >= 1500.0) high += power[b];
  }
  return high / total;
}

// The strongest frequency below 2 kHz, to 4 Hz: the pitch of a drum.
double dominantHz(int k) {
  const auto x = signalOf(k);
  double best = 0.0, bestHz = 0.0;
  // Steps of 4 Hz from 20 Hz; only strictly greater power replaces best, so a tie keeps the lower
  // frequency.
  for (double hz = 20.0; hz < 2000.0; hz += 4.0) {
    const double p = powerAt(x, hz);
    if (p > best) best = p, bestHz = hz;
  }
  return bestHz;
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  // The mean square is over to - from samples, so the range must not be empty.
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Loudness over 10 ms windows, 5 ms apart.
std::vector<double> envelope(const std::vector<double>& x) {
  // 220 samples is 10 ms at 22050 Hz; windows start 110 samples (5 ms) apart, and a last partial
  // window is dropped.
  constexpr std::size_t kWindow = 220;
  std::vector<double> env;
  for (std::size_t i = 0; i + kWindow <= x.size(); i += kWindow / 2) {
    env.push_back(rms(x, i, i + kWindow));
  }
  return env;
}

// How long the sound stays within 20 dB of its loudest moment, in seconds.
double ringSeconds(const std::vector<double>& x) {
  const auto env = envelope(x);
  const double loudest = *std::max_element(env.begin(), env.end());
  std::size_t last = 0;
  for (std::size_t i = 0; i < env.size(); ++i) {
    // 20 dB below the peak is a tenth of its amplitude, and last ends up at the final window above
    // that.
    if (env[i] > 0.1 * loudest) last = i;
  }
  // Window last ends at sample last*110 + 220; e.g. last = 10 gives 1320 samples, about 0.06 s.
  return static_cast<double>(last * 110 + 220) / kRate;
}

double mean(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// --- Every sound's stored file ---------------------------------------------------------------

class KitSound : public ::testing::TestWithParam<KitRow> {};

TEST_P(KitSound, HasItsNamesAndLength) {
  const KitRow& row = GetParam();
  EXPECT_STREQ(longName(row.k), row.longName);
  EXPECT_STREQ(shortName(row.k), row.shortName);
  EXPECT_EQ(dataChunkBytes(row.k), row.dataBytes);
}

// A 44-byte canonical header; the RIFF size is 36 plus the data because it counts every byte after
// its own 8.
TEST_P(KitSound, StartsWithACanonicalHeader) {
  const KitRow& row = GetParam();
  const auto wave = storedWave(row.k);
  ASSERT_GE(wave.size(), 44u);
  EXPECT_EQ(tag(wave, 0), "RIFF");
  EXPECT_EQ(le(wave, 4, 4), 36u + static_cast<std::uint32_t>(row.dataBytes));
  EXPECT_EQ(tag(wave, 8), "WAVE");
  EXPECT_EQ(tag(wave, 12), "fmt ");
  EXPECT_EQ(le(wave, 16, 4), 16u);     // fmt chunk size
  EXPECT_EQ(le(wave, 20, 2), 1u);      // PCM
  EXPECT_EQ(le(wave, 22, 2), 1u);      // mono
  EXPECT_EQ(le(wave, 24, 4), 22050u);  // samples per second
  EXPECT_EQ(le(wave, 28, 4), 22050u);  // bytes per second
  EXPECT_EQ(le(wave, 32, 2), 1u);      // block align
  EXPECT_EQ(le(wave, 34, 2), 8u);      // bits per sample
  EXPECT_EQ(tag(wave, 36), "data");
  EXPECT_EQ(le(wave, 40, 4), static_cast<std::uint32_t>(row.dataBytes));
}

TEST_P(KitSound, IsPaddedWithZerosToAMultipleOfFourBytes) {
  const KitRow& row = GetParam();
  const auto wave = storedWave(row.k);
  // Header plus data chunk; the stored file may add at most three zero bytes to reach a multiple
  // of four.
  const std::size_t unpadded = 44 + static_cast<std::size_t>(row.dataBytes);
  EXPECT_EQ(wave.size() % 4, 0u);
  ASSERT_GE(wave.size(), unpadded);
  EXPECT_LE(wave.size() - unpadded, 3u);
  for (std::size_t i = unpadded; i < wave.size(); ++i) EXPECT_EQ(wave[i], 0) << "byte " << i;
  const auto data = sampleData(row.k);
  EXPECT_EQ(data.size(), wave.size() - 44);
  // sampleData is a view into the same bytes, starting right after the header and including the
  // padding.
  EXPECT_EQ(data.data(), wave.data() + 44);
}

TEST_P(KitSound, SamplesAreNeverZeroAndBothEndsFadeIntoSilence) {
  const KitRow& row = GetParam();
  const auto data = sampleData(row.k);
  ASSERT_GE(data.size(), static_cast<std::size_t>(row.dataBytes));
  const auto n = static_cast<std::size_t>(row.dataBytes);
  // No sample is 0, so signalOf's values stay within -127..127.
  for (std::size_t i = 0; i < n; ++i) ASSERT_NE(data[i], 0) << "sample " << i;
  EXPECT_EQ(data[0], 128);
  EXPECT_EQ(data[n - 1], 128);
  // A fade, not a cut: the samples next to the silent ends are close to silence as well.
  EXPECT_LE(std::abs(data[1] - 128), 8);
  EXPECT_LE(std::abs(data[n - 2] - 128), 8);
}

TEST_P(KitSound, PeaksBetween70And100PercentOfFullScale) {
  const auto x = signalOf(GetParam().k);
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  // At least 0.7 * 127, about 88.9 away from silence.
  EXPECT_GE(peak, 0.7 * 127);
  EXPECT_LE(peak, 127.0);
}

TEST_P(KitSound, EmbeddedWaveIsWhatTheSynthesiserRenders) {
  const int k = GetParam().k;
  const auto embedded = storedWave(k);
  // Two renders must match each other and the embedded bytes, so the synthesiser gives the same
  // output each time and the table holds that output.
  const std::vector<std::uint8_t> first = ry::kit::renderStoredWave(k);
  const std::vector<std::uint8_t> again = ry::kit::renderStoredWave(k);
  EXPECT_EQ(first, again);
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), first.begin(), first.end()));
}

// Test names take only letters and digits from the short name, so "Cl. HH" becomes k8_ClHH.
std::string testName(const ::testing::TestParamInfo<KitRow>& info) {
  std::string name = "k" + std::to_string(info.param.k) + "_";
  for (const char* c = info.param.shortName; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllSounds, KitSound, ::testing::ValuesIn(kKit), testName);

// --- Lookups ---------------------------------------------------------------------------------

TEST(KitLookup, IndicesOutsideTheKitGiveNothing) {
  // Out-of-range indices, including the extremes of int, give empty data, empty names and length
  // 0.
  for (int k : {-1, kKitSounds, kKitSounds + 1, INT_MIN, INT_MAX}) {
    EXPECT_TRUE(storedWave(k).empty()) << k;
    EXPECT_TRUE(sampleData(k).empty()) << k;
    EXPECT_STREQ(longName(k), "") << k;
    EXPECT_STREQ(shortName(k), "") << k;
    EXPECT_EQ(dataChunkBytes(k), 0) << k;
  }
}

TEST(KitLookup, CrashSampleDataIncludesItsThreePaddingBytes) {
  // 44 + 15361 = 15405 bytes, padded to 15408, so the view after the header is 15364 bytes.
  EXPECT_EQ(sampleData(kCrash).size(), 15364u);
}

// --- Character -------------------------------------------------------------------------------

std::vector<double> centroidsOf(int first, int count) {
  std::vector<double> c;
  for (int k = first; k < first + count; ++k) c.push_back(centroidHz(k));
  return c;
}

TEST(KitCharacter, BrightnessRisesFromKicksToTomsToSnaresToClosedHiHat) {
  const auto kicks = centroidsOf(kKick1, 4);
  const auto toms = centroidsOf(kTom1, 3);
  const auto snares = centroidsOf(kSnare1, 4);
  const double hat = centroidHz(kClosedHat);
  // Kicks need only be darker than toms on average; the next checks demand no overlap.
  EXPECT_LT(mean(kicks), mean(toms));
  // Snares and the hi-hat stand clear of the drums: no overlap at all.
  const double brightestDrum = std::max(*std::max_element(kicks.begin(), kicks.end()),
                                        *std::max_element(toms.begin(), toms.end()));
  EXPECT_LT(brightestDrum, *std::min_element(snares.begin(), snares.end()));
  EXPECT_LT(*std::max_element(snares.begin(), snares.end()), hat);
}

TEST(KitCharacter, SnaresAreAToneUnderWiresWhileKicksAndTomsArePureBodies) {
  for (int k = kSnare1; k < kSnare1 + 4; ++k) {
    EXPECT_LT(dominantHz(k), 400.0) << longName(k) << ": the shell's tone";
    EXPECT_GT(highShare(k), 0.1) << longName(k) << ": the wires";
  }
  // Kicks 0 to 3 and toms 18 to 20 keep under 5% of their power at 1.5 kHz and above.
  for (int k : {0, 1, 2, 3, 18, 19, 20}) EXPECT_LT(highShare(k), 0.05) << longName(k);
}

TEST(KitCharacter, TomsRunFromHighToLow) {
  std::vector<double> pitch, centroid;
  for (int k = kTom1; k < kTom1 + 3; ++k) {
    pitch.push_back(dominantHz(k));
    centroid.push_back(centroidHz(k));
  }
  // Each tom must be lower than the one before, in both pitch and centroid.
  for (std::size_t i = 0; i + 1 < pitch.size(); ++i) {
    EXPECT_GT(pitch[i], pitch[i + 1]) << "Tom " << i + 1;
    EXPECT_GT(centroid[i], centroid[i + 1]) << "Tom " << i + 1;
  }
}

TEST(KitCharacter, ReversedSoundsRiseTowardsTheirEnd) {
  for (int k : {kRevCrash, kRevRide}) {
    const auto x = signalOf(k);
    const std::size_t half = x.size() / 2;
    EXPECT_GT(rms(x, half, x.size()), rms(x, 0, half)) << longName(k);
    // The hit itself, the loudest moment, comes in the last quarter.
    const auto env = envelope(x);
    const auto loudest = std::max_element(env.begin(), env.end()) - env.begin();
    // loudest * 4 >= size * 3 puts the peak window's index in the last quarter.
    EXPECT_GE(static_cast<std::size_t>(loudest) * 4, env.size() * 3) << longName(k);
  }
}

TEST(KitCharacter, OpenHiHatAndCrashRingLongerThanClosedHiHat) {
  const double closed = ringSeconds(signalOf(kClosedHat));
  // Twice the closed hi-hat's ring time, measured the same way.
  EXPECT_GT(ringSeconds(signalOf(kOpenHat)), 2 * closed);
  EXPECT_GT(ringSeconds(signalOf(kCrash)), 2 * closed);
}

TEST(KitCharacter, TheFourKicksDiffer) {
  struct Traits {
    double pitch, ring, loudness;
  };
  std::vector<Traits> kicks;
  for (int k = kKick1; k < kKick1 + 4; ++k) {
    const auto x = signalOf(k);
    kicks.push_back({dominantHz(k), ringSeconds(x), rms(x, 0, x.size())});
  }
  // Two values differ when they are apart by more than 15% of the larger; e.g. pitches of 50 and
  // 60 Hz: 10 > 9, so they differ.
  auto apart = [](double a, double b) { return std::abs(a - b) > 0.15 * std::max(a, b); };
  for (std::size_t a = 0; a < kicks.size(); ++a) {
    for (std::size_t b = a + 1; b < kicks.size(); ++b) {
      // Each pair of kicks must differ in at least one of pitch, ring time and overall loudness.
      EXPECT_TRUE(apart(kicks[a].pitch, kicks[b].pitch) || apart(kicks[a].ring, kicks[b].ring) ||
                  apart(kicks[a].loudness, kicks[b].loudness))
          << "Kick " << a + 1 << " and Kick " << b + 1 << " sound alike";
    }
  }
}

}  // namespace
