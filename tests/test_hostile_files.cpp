// Files that lie: float samples at the edge of the float range, headers that claim more than the
// file holds, and what the mix writer does with values that are not numbers.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "export/SoundFileWriter.h"
#include "files/KitPlan.h"
#include "files/KitReaders.h"
#include "files/ProjectFile.h"
#include "files/SfzReader.h"
#include "sound/SoundDecode.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace ry;

namespace {

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Interleaved frames written by libsndfile in the given format.
void writeSound(const fs::path& path, int format, int rate, int channels,
                const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // Float files are written as they are: libsndfile would otherwise scale them.
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

std::vector<float> readFloats(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> out(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_float(f, out.data(), static_cast<sf_count_t>(out.size()));
  sf_close(f);
  return out;
}

int nonFinite(const std::vector<float>& v) {
  int n = 0;
  for (float x : v) n += std::isfinite(x) ? 0 : 1;
  return n;
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = ry::test::freshTestFolder("rytmora-hostile"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace

// A float WAV may hold any finite value; at +-3e38 two channels summed, a gain or the resampler's
// filter overflow to infinity, and the mix of that is NaN.
TEST_F(HostileFiles, HugeFiniteFloatsAndNonNumbersInASampleLeaveTheKitSoundFinite) {
  const float huge = 3e38f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int channels;
    std::vector<float> pattern;  // one frame's channels, repeated
  };
  const std::vector<Case> cases{
      {"mono, alternating +-3e38", 1, {huge, -huge}},
      {"stereo, both at +3e38", 2, {huge, huge}},
      {"stereo, NaN and infinity", 2, {nan, inf, -inf, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> frames;
    for (int i = 0; i < 4410; ++i) frames.insert(frames.end(), c.pattern.begin(), c.pattern.end());
    const fs::path file = dir_ / "huge.wav";
    writeSound(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, c.channels, frames);
    const auto bytes = readBytes(file);
    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(decodeSound(bytes, sound, error)) << error;
    EXPECT_EQ(nonFinite(sound.mono), 0);
    for (float v : sound.mono) ASSERT_LE(std::fabs(v), kMaxDecodedLevel);
    // The kit sound at a gain of +24 dB, as a kit file may give it.
    const auto made = makeKitSound(sound, 48000, 15.85f, 0.0f, error);
    ASSERT_NE(made, nullptr) << error;
    EXPECT_EQ(nonFinite(made->padded), 0);
  }
}

// Whatever reaches the writer, no file holds a value that is not a number: an integer file gets
// silence for NaN and full scale for infinity, a float file the same without the clip.
TEST_F(HostileFiles, TheMixWriterTurnsNonNumbersIntoSilenceOrFullScaleInEveryFormat) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> stereo{nan, -nan, inf, -inf, 0.25f, -0.25f};
  for (SampleFormat format : {SampleFormat::kWav16, SampleFormat::kWav24, SampleFormat::kWavFloat,
                              SampleFormat::kFlac24}) {
    SCOPED_TRACE(static_cast<int>(format));
    const fs::path file = dir_ / (formatInfo(format).flac ? "mix.flac" : "mix.wav");
    for (float gain : {1.0f, 0.5f}) {
      SoundFileWriter writer(file.string(), format, 48000, 3);
      ASSERT_TRUE(writer.ok()) << writer.error();
      ASSERT_TRUE(writer.write(stereo.data(), 3, gain));
      ASSERT_TRUE(writer.commit()) << writer.error();
      const std::vector<float> back = readFloats(file);
      ASSERT_EQ(back.size(), 6u);
      EXPECT_EQ(nonFinite(back), 0);
      EXPECT_NEAR(back[0], 0.0f, 1e-4f);
      EXPECT_NEAR(back[1], 0.0f, 1e-4f);
      EXPECT_GE(back[2], 0.99f);
      EXPECT_LE(back[3], -0.99f);
      EXPECT_NEAR(back[4], 0.25f * gain, 1e-3f);
    }
  }
}

// Channels are mixed down a chunk at a time: eight channels at 384 kHz decode to their mean
// without the file's channels ever being held whole, and the claimed length is checked against
// the decoded size accepted before anything is allocated.
TEST_F(HostileFiles, AHeaderIsCheckedAgainstTheDecodedSizeBeforeDecodingAndChannelsMixInChunks) {
  const int rate = 384000, channels = 8, frames = 20000;
  std::vector<float> interleaved;
  for (int f = 0; f < frames; ++f) {
    for (int ch = 0; ch < channels; ++ch) interleaved.push_back(0.1f * (ch % 4) - 0.1f);
  }
  const fs::path flac = dir_ / "eight.flac";
  writeSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, rate, channels, interleaved);
  std::vector<std::uint8_t> bytes = readBytes(flac);
  DecodedSound sound;
  std::string error;
  ASSERT_TRUE(decodeSound(bytes, sound, error)) << error;
  ASSERT_EQ(sound.mono.size(), static_cast<std::size_t>(frames));
  EXPECT_NEAR(sound.mono[frames / 2], 0.05f, 1e-3f);  // (-0.1 + 0 + 0.1 + 0.2) x 2 / 8
  // The kit loader's path converts as it decodes; it gives the sound of decoding whole first.
  const auto whole = makeKitSound(sound, 48000, 0.5f, 0.25f, error);
  const auto streamed = decodeKitSound(bytes, 48000, 0.5f, 0.25f, error);
  ASSERT_NE(whole, nullptr) << error;
  ASSERT_NE(streamed, nullptr) << error;
  ASSERT_EQ(streamed->frames, whole->frames);
  ASSERT_EQ(streamed->bytes.size(), whole->bytes.size());
  for (std::size_t i = 0; i < whole->padded.size(); ++i)
    ASSERT_NEAR(streamed->padded[i], whole->padded[i], 1e-6f) << i;
  EXPECT_EQ(streamed->bytes, whole->bytes);

  // The header's total of frames (36 bits at the end of byte 21 through byte 25 of STREAMINFO)
  // made to claim 29 s; the data ends after 20000 frames.
  ASSERT_GE(bytes.size(), 26u);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "fLaC");
  const std::uint64_t claimed = 29ull * rate;
  bytes[21] = static_cast<std::uint8_t>((bytes[21] & 0xF0) | ((claimed >> 32) & 0x0F));
  for (int i = 0; i < 4; ++i) bytes[22 + i] = static_cast<std::uint8_t>(claimed >> (24 - 8 * i));

  struct Case {
    const char* what;
    std::size_t limit;
    const char* says;
  };
  const Case cases[] = {
      {"over a limit of 8 MiB", std::size_t{8} << 20,
       "MiB decoded; a kit sound may take at most 8"},
      {"within the default limit", DecodeLimits{}.maxDecodedBytes, "it is damaged: it ends after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodeLimits limits;
    limits.maxDecodedBytes = c.limit;
    error.clear();
    DecodedSound lying;
    EXPECT_FALSE(decodeSound(bytes, lying, error, limits));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(lying.mono.empty());
  }
}

// A project's entry sizes are written in one form only, so what is accepted writes back the same
// bytes; a wrong size is reported on the entry whose size is wrong.
TEST(ProjectFileMessages, AWrongSizeNamesItsEntryAndSizesHaveOneForm) {
  ProjectFile project;
  project.entries.push_back({"song", std::string(50, 's')});
  // 101 bytes: its header is one byte longer than a claim 10 bytes off would skip.
  project.entries.push_back({"extras", "groove\nsource kit/a.wav\n" + std::string(76, '#') + "\n"});
  const std::string good = encodeProjectFile(project);
  ASSERT_TRUE(decodeProjectFile(good).value.has_value());
  const auto withHeader = [&](const std::string& from, const std::string& to) {
    std::string bytes = good;
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
    const char* neverSays;
  };
  const std::vector<Case> cases{
      {"an entry 10 bytes short of its claim", withHeader("song 50\n", "song 60\n"),
       "the entry \"song\" does not end after the 60 bytes its header claims", "more than"},
      {"an entry 10 bytes longer than its claim", withHeader("extras 101\n", "extras 6\n"),
       "after the entry \"extras\" of 6 bytes comes no entry", "\"source\""},
      {"an entry claiming more than the file holds", withHeader("extras 101\n", "extras 900\n"),
       "the entry \"extras\" claims 900 bytes, more than the file holds", "no entry"},
      {"a size with a leading zero", withHeader("song 50\n", "song 050\n"),
       "the entry \"song\" has the size \"050\"", "more than"},
      {"a size of a lone zero written twice",
       withHeader("song 50\n" + std::string(50, 's'), "song 00\n"),
       "the entry \"song\" has the size \"00\"", "more than"},
      {"a size with a sign", withHeader("song 50\n", "song +50\n"),
       "the entry \"song\" has the size \"+50\"", "more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed<ProjectFile> p = decodeProjectFile(c.bytes);
    ASSERT_FALSE(p.value.has_value());
    EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find(c.neverSays), std::string::npos) << p.error;
  }
  // An empty entry's size is "0".
  project.entries[1].bytes.clear();
  const std::string empty = encodeProjectFile(project);
  ASSERT_NE(empty.find("extras 0\n\n"), std::string::npos);
  const Parsed<ProjectFile> back = decodeProjectFile(empty);
  ASSERT_TRUE(back.value.has_value()) << back.error;
  EXPECT_EQ(encodeProjectFile(*back.value), empty);
}

// What a kit file names goes into a message bounded, escaped and listed with a count: an SFZ with
// 300,000 unknown opcodes, a value of three million spaces, control bytes and NUL.
TEST(KitMessages, QuotedNamesAndValuesAreCappedEscapedAndCounted) {
  std::string many = "<region> sample=a.wav key=36\n";
  for (int i = 0; i < 300000; ++i) many += "op" + std::to_string(i) + "=1\n";
  const Parsed<KitPlan> listed = readSfzKit(many);
  ASSERT_TRUE(listed.value.has_value()) << listed.error;
  std::string notes;
  for (const std::string& n : listed.value->notes) notes += n;
  EXPECT_LT(notes.size(), 400u) << notes.substr(0, 400);
  EXPECT_NE(notes.find("and 299995 more"), std::string::npos) << notes.substr(0, 400);

  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases{
      {"a key of three million spaces",
       "<region> sample=a.wav key=x" + std::string(3000000, ' ') + "y\n"},
      {"a key with control bytes and NUL",
       std::string("<region> sample=a.wav key=\x1b[2J\x07\r") + std::string(1, '\0') + "z\n"},
      {"a broken pair of a million letters", "<region> " + std::string(1000000, 'q') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed<KitPlan> p = readSfzKit(c.text);
    ASSERT_FALSE(p.value.has_value());
    EXPECT_LT(p.error.size(), 300u);
    for (char ch : p.error) {
      const auto u = static_cast<unsigned char>(ch);
      EXPECT_FALSE(u < 0x20 || u == 0x7f) << "a raw control byte " << int(u) << " in " << p.error;
    }
  }
}

namespace {
class WindowExports : public ry::test::EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    dir_ = ry::test::freshTestFolder("rytmora-exports");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};
}  // namespace

// The window's Export Mix and Export MIDI refuse an output that is a file the export reads: the
// kit's sample or kit file, through a symbolic or a hard link; another name is taken.
TEST_F(WindowExports, AnOutputThatIsAKitFileIsRefusedThroughLinksToo) {
  fs::create_directories(dir_ / "kit");
  writeSound(dir_ / "kit" / "kick.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
             std::vector<float>(4410, 0.25f));
  {
    std::ofstream(dir_ / "kit" / "rytmora-kit.txt")
        << "rytmora-kit 1\nname Own\n[1]\nname Kick\nfile kick.wav\n";
  }
  ASSERT_TRUE(edit->kits.loadKit((dir_ / "kit").string()))
      << (platform.messages.empty() ? "" : platform.messages.back());
  for (const char* target : {"kick.wav", "rytmora-kit.txt"}) {
    SCOPED_TRACE(target);
    const fs::path file = dir_ / "kit" / target;
    fs::create_symlink(file, dir_ / "link.wav");
    fs::create_hard_link(file, dir_ / "hard.mid");
    for (const fs::path& out : {dir_ / "link.wav", dir_ / "hard.mid"}) {
      platform.messages.clear();
      EXPECT_TRUE(edit->exporter.refusesOpenFile(out.string(), "export the mix"));
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_NE(platform.messages[0].find(target), std::string::npos) << platform.messages[0];
    }
    fs::remove(dir_ / "link.wav");
    fs::remove(dir_ / "hard.mid");
  }
  platform.messages.clear();
  EXPECT_FALSE(edit->exporter.refusesOpenFile((dir_ / "mix.wav").string(), "export the mix"));
  EXPECT_TRUE(platform.messages.empty());
}
