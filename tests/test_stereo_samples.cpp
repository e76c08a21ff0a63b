// A user kit's stereo samples stay stereo: decoded and converted side by side, mixed with each
// side interpolated on its own, and placed by the channel's pan as a balance; Render Pattern's
// 8-bit copy stays mono; the Debian package's stereo kits keep their width once loaded.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/KitLoader.h"
#include "sound/FrameTimeline.h"
#include "sound/KitSet.h"
#include "sound/Mixer.h"
#include "sound/SampleData.h"
#include "sound/SoundDecode.h"
#include "sound/StereoGain.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace ry::test {
namespace {

constexpr int kRate = 48000;
constexpr std::uint64_t kOneToOne = std::uint64_t{1} << 32;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A float WAV of interleaved frames, written as they are.
void writeFloatWav(const fs::path& path, int rate, int channels, const std::vector<float>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  sf_writef_float(f, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
  sf_close(f);
}

std::vector<float> tone(double hz, double amplitude, int rate, std::size_t frames) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return out;
}

std::vector<float> interleave(const std::vector<float>& l, const std::vector<float>& r) {
  std::vector<float> out;
  for (std::size_t i = 0; i < l.size(); ++i) {
    out.push_back(l[i]);
    out.push_back(r[i]);
  }
  return out;
}

std::vector<float> side(const float* first, std::size_t frames) {
  return {first, first + frames};
}

double rms(const std::vector<float>& s) {
  double e = 0;
  for (float v : s) e += static_cast<double>(v) * v;
  return std::sqrt(e / std::max<std::size_t>(1, s.size()));
}

double crossingsPerSecond(const std::vector<float>& s, int rate) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n / 2.0 * rate / static_cast<double>(s.size());
}

std::shared_ptr<const SampleData> decoded(const fs::path& file) {
  std::string why;
  auto made = decodeKitSound(readBytes(file), kRate, 1.0f, 0.0f, why);
  EXPECT_NE(made, nullptr) << why;
  return made;
}

class StereoSamples : public ::testing::Test {
 protected:
  void SetUp() override { dir = freshTestFolder("rytmora-stereo"); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(StereoSamples, AStereoFileKeepsBothSidesAndItsRenderCopyIsTheMonoMix) {
  const std::size_t frames = 22050;
  const auto left = tone(1000, 0.5, 44100, frames);
  const auto right = tone(3000, 0.25, 44100, frames);
  std::vector<float> mix(frames);
  for (std::size_t i = 0; i < frames; ++i) mix[i] = (left[i] + right[i]) * 0.5f;
  writeFloatWav(dir / "stereo.wav", 44100, 2, interleave(left, right));
  writeFloatWav(dir / "mix.wav", 44100, 1, mix);
  writeFloatWav(dir / "left.wav", 44100, 1, left);
  writeFloatWav(dir / "twice left.wav", 44100, 2, interleave(left, left));

  const auto stereo = decoded(dir / "stereo.wav");
  ASSERT_TRUE(stereo && stereo->stereo());
  ASSERT_EQ(stereo->paddedRight.size(), stereo->padded.size());
  const auto l = side(stereo->firstSample(), stereo->length());
  const auto r = side(stereo->firstRightSample(), stereo->length());
  EXPECT_NEAR(crossingsPerSecond(l, kRate), 1000, 5);
  EXPECT_NEAR(crossingsPerSecond(r, kRate), 3000, 5);
  EXPECT_NEAR(rms(l), 0.5 / std::sqrt(2.0), 0.005);
  EXPECT_NEAR(rms(r), 0.25 / std::sqrt(2.0), 0.005);
  EXPECT_EQ(stereo->padded.front(), 0.0f);
  EXPECT_EQ(stereo->paddedRight.back(), 0.0f);

  // Render Pattern's 8-bit copy is the two sides mixed, as before.
  const auto mono = decoded(dir / "mix.wav");
  ASSERT_TRUE(mono);
  EXPECT_FALSE(mono->stereo());
  EXPECT_EQ(mono->firstRightSample(), nullptr);
  EXPECT_EQ(stereo->bytes, mono->bytes);

  // Each side is converted exactly as a mono file of it is.
  const auto once = decoded(dir / "left.wav");
  const auto twice = decoded(dir / "twice left.wav");
  ASSERT_TRUE(once && twice && twice->stereo());
  EXPECT_EQ(twice->padded, once->padded);
  EXPECT_EQ(twice->paddedRight, once->padded);

  // Decoded whole and then converted, the same sound as the loader's streamed path.
  DecodedSound whole;
  std::string why;
  ASSERT_TRUE(decodeSound(readBytes(dir / "stereo.wav"), whole, why)) << why;
  EXPECT_EQ(whole.channels, 2);
  ASSERT_EQ(whole.left.size(), frames);
  ASSERT_EQ(whole.right.size(), frames);
  const auto made = makeKitSound(whole, kRate, 1.0f, 0.0f, why);
  ASSERT_TRUE(made && made->stereo()) << why;
  ASSERT_EQ(made->paddedRight.size(), stereo->paddedRight.size());
  for (std::size_t i = 0; i < made->paddedRight.size(); ++i) {
    ASSERT_NEAR(made->padded[i], stereo->padded[i], 1e-6f) << i;
    ASSERT_NEAR(made->paddedRight[i], stereo->paddedRight[i], 1e-6f) << i;
  }
}

std::shared_ptr<const SampleData> soundOf(const std::vector<float>& left,
                                          const std::vector<float>& right = {}) {
  auto s = std::make_shared<SampleData>();
  s->frames = left.size();
  s->padded.assign(left.size() + 4, 0.0f);
  std::copy(left.begin(), left.end(), s->padded.begin() + 1);
  if (!right.empty()) {
    s->paddedRight.assign(left.size() + 4, 0.0f);
    std::copy(right.begin(), right.end(), s->paddedRight.begin() + 1);
  }
  return s;
}

// `samples` on channel 0 (as place 0 of a kit) or on a pad's voice, at `pan`, rendered whole.
std::vector<float> play(std::shared_ptr<const SampleData> samples, int pan, std::uint64_t step,
                        bool onPad) {
  auto kit = std::make_shared<KitSet>();
  for (KitSound& s : kit->sounds) s.samples = silentSound();
  kit->sounds[0].samples = samples;
  kit->sounds[0].source = "sound";
  Mixer mixer(kRate);
  mixer.keepFullRange(true);
  FixedRateTimeline timeline(kRate, AudioClock::time_point{});
  mixer.setKit(kit);
  mixer.applyWaitingCommands(timeline);
  const StereoGain gain = stereoGain(0, pan);
  if (onPad) {
    mixer.play(mixer.attach(samples, gain, step), std::nullopt);
  } else {
    mixer.channelLanes().newVoice(0, 0);
    mixer.channelLanes().setVoice(0, gain, step);
    LaneHit full;
    full.velocity = 127;
    mixer.channelLanes().playAt(0, 0, full);
  }
  std::vector<float> out(2 * 8192);
  for (std::size_t at = 0; at < out.size(); at += 2 * 256)
    mixer.render(out.data() + at, 256, timeline);
  return out;
}

std::vector<float> sideOf(const std::vector<float>& stereo, int which) {
  std::vector<float> out;
  for (std::size_t i = static_cast<std::size_t>(which); i < stereo.size(); i += 2)
    out.push_back(stereo[i]);
  return out;
}

// A stereo sound plays each side as a mono sound of that side would on that side: at the centre
// both at full, as recorded; a pan lowers the far side and keeps the near one, as a balance.
TEST(StereoMix, EachSidePlaysAsItsOwnMonoSoundWouldAndThePanIsABalance) {
  const auto l = tone(1000, 0.5, kRate, 6000);
  const auto r = tone(2500, 0.3, kRate, 6000);
  const auto stereo = soundOf(l, r);
  const auto monoLeft = soundOf(l);
  const auto monoRight = soundOf(r);
  const std::uint64_t detuned = kOneToOne * 9 / 10;  // through the cubic interpolation
  for (bool onPad : {false, true}) {
    for (std::uint64_t step : {kOneToOne, detuned}) {
      for (int pan : {0, -3000, 3000, -10000, 10000}) {
        SCOPED_TRACE(std::string(onPad ? "pad" : "channel") + ", step " + std::to_string(step) +
                     ", pan " + std::to_string(pan));
        const auto both = play(stereo, pan, step, onPad);
        EXPECT_EQ(sideOf(both, 0), sideOf(play(monoLeft, pan, step, onPad), 0));
        EXPECT_EQ(sideOf(both, 1), sideOf(play(monoRight, pan, step, onPad), 1));
        // Against the centre: the near side unchanged, the far one down by the pan's dB (silent
        // at the end of the range).
        const auto centre = play(stereo, 0, step, onPad);
        const auto expectShare = [&](int which, int lowered) {
          const double share = rms(sideOf(both, which)) / rms(sideOf(centre, which));
          EXPECT_NEAR(share, lowered == 10000 ? 0.0 : std::pow(10.0, -lowered / 2000.0), 1e-4)
              << (which == 0 ? "left" : "right");
        };
        expectShare(0, std::max(pan, 0));
        expectShare(1, std::max(-pan, 0));
      }
    }
  }
  // At the centre a mono sound is on both sides at full: the stereo sound's sides are as recorded.
  const auto centre = play(monoLeft, 0, kOneToOne, false);
  EXPECT_EQ(sideOf(centre, 0), sideOf(centre, 1));
  EXPECT_EQ(sideOf(play(stereo, 0, kOneToOne, false), 0), sideOf(centre, 0));
}

// ---- The Debian package's stereo kits ----

struct Width {
  double side = 0;   // the share of the energy in (L - R) / 2
  double ratio = 0;  // left over right, in dB
};

Width widthOf(const std::vector<float>& l, const std::vector<float>& r) {
  double el = 0, er = 0, es = 0, em = 0;
  for (std::size_t i = 0; i < std::min(l.size(), r.size()); ++i) {
    el += static_cast<double>(l[i]) * l[i];
    er += static_cast<double>(r[i]) * r[i];
    const double s = (l[i] - r[i]) / 2.0, m = (l[i] + r[i]) / 2.0;
    es += s * s;
    em += m * m;
  }
  return {es / std::max(es + em, 1e-30),
          10 * std::log10(std::max(el, 1e-30) / std::max(er, 1e-30))};
}

TEST(StereoKits, TheDebianStereoKitsKeepTheirWidthOnceLoaded) {
  const fs::path kits = "/usr/share/hydrogen/data/drumkits";
  int wide = 0;
  for (const char* name : {"ForzeeStereo", "ColomboAcousticDrumkit", "circAfrique v4"}) {
    SCOPED_TRACE(name);
    const KitLoadResult loaded = loadKit((kits / name).string(), kRate);
    ASSERT_TRUE(loaded.kit) << loaded.error;
    int stereoSounds = 0;
    for (const KitSound& s : loaded.kit->sounds) {
      if (s.source.empty()) continue;
      SCOPED_TRACE(s.source);
      DecodedSound file;
      std::string why;
      ASSERT_TRUE(decodeSound(readBytes(s.source), file, why)) << why;
      EXPECT_EQ(s.samples->stereo(), file.channels == 2);
      if (file.channels != 2) continue;
      ++stereoSounds;
      const Width before = widthOf(file.left, file.right);
      const Width after = widthOf(side(s.samples->firstSample(), s.samples->length()),
                                  side(s.samples->firstRightSample(), s.samples->length()));
      EXPECT_NEAR(after.side, before.side, 0.01 + 0.02 * before.side);
      EXPECT_NEAR(after.ratio, before.ratio, 0.1);
      if (before.side > 0.01) ++wide;
    }
    EXPECT_GT(stereoSounds, 0);
  }
  EXPECT_GT(wide, 5) << "sounds whose sides differ by more than 1% of their energy";
}

}  // namespace
}  // namespace ry::test
