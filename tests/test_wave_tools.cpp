// The two wave tools: moving a data chunk up behind a 16-byte format chunk, and the stereo
// test mix of the first eight steps into "total.wav".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "files/AtomicFile.h"
#include "tools/ChunkRepair.h"
#include "tools/StereoTestMix.h"

namespace ry {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "rytmora-tools-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX of the buffer in place and returns that same buffer, so
    // the pattern must be a writable string, which std::string::data() provides.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing inside a destructor.
    fs::remove_all(path_, ec);
  }
  // Joins a name onto the folder. An empty name gives the folder path with a trailing separator,
  // which the channel cases use to point a sound at a directory.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void writeBytes(const std::string& path, const Bytes& bytes) {
  // The temporary stream truncates any existing file, so repeated writes to one path inside a loop
  // leave only the latest bytes.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes(const std::string& path) {
  std::string text;
  // EXPECT rather than ASSERT: a failed read is recorded, but the function still returns.
  EXPECT_TRUE(readWholeFile(path, text)) << path;
  return {text.begin(), text.end()};
}

void append(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}
// Writes the lowest `bytes` bytes of value, least significant first; appendLe(out, 8000, 4)
// appends 0x40 0x1F 0x00 0x00.
void appendLe(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A RIFF/WAVE file: a format chunk of `fmtBody` bytes, optionally a "PAD " chunk with
// `padBody` bytes, and a data chunk; `seed` makes the bytes of different files differ.
Bytes waveFile(std::size_t dataBytes, std::size_t fmtBody = 16, int padBody = -1, int seed = 0) {
  // With fmtBody 16 and no PAD chunk the layout is RIFF(4) size(4) WAVE(4) "fmt "(4) size(4)
  // body(16), so the "data" tag lands at byte 36 and the data starts at 44.
  Bytes chunks;
  append(chunks, "WAVE");
  append(chunks, "fmt ");
  appendLe(chunks, static_cast<std::uint32_t>(fmtBody), 4);
  for (std::size_t i = 0; i < fmtBody; ++i)
    chunks.push_back(static_cast<std::uint8_t>(i + 1 + seed));
  if (padBody >= 0) {
    append(chunks, "PAD ");
    appendLe(chunks, static_cast<std::uint32_t>(padBody), 4);
    // An odd PAD body gets no filler byte here, so with padBody 101 the data tag sits at 36 + 8 +
    // 101 = 145.
    chunks.insert(chunks.end(), static_cast<std::size_t>(padBody), 0xEE);
  }
  append(chunks, "data");
  appendLe(chunks, static_cast<std::uint32_t>(dataBytes), 4);
  for (std::size_t i = 0; i < dataBytes; ++i) {
    // Data bytes stay within 1..250 and vary with position, so a shifted or duplicated span shows
    // up in a byte comparison.
    chunks.push_back(static_cast<std::uint8_t>(1 + (i * 7 + static_cast<std::size_t>(seed)) % 250));
  }
  Bytes file;
  append(file, "RIFF");
  // The RIFF size counts everything after the first eight bytes.
  appendLe(file, static_cast<std::uint32_t>(chunks.size()), 4);
  file.insert(file.end(), chunks.begin(), chunks.end());
  return file;
}

// Returns the offset of the first match of tag, or bytes.size() when it does not occur.
std::size_t find(const Bytes& bytes, std::string_view tag) {
  const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  return static_cast<std::size_t>(at - bytes.begin());
}

// ---- chunk repair ----

// The rule, spelled out on the bytes: header, "data" and what follows it, then the old tail.
Bytes expectedRepair(const Bytes& b) {
  // Takes the first text match, which is the data chunk only when no earlier bytes spell "data".
  const std::size_t p = find(b, "data");
  // The first 36 bytes, the RIFF header and the 16-byte format chunk, are kept as they are.
  Bytes o(b.begin(), b.begin() + 36);
  append(o, "data");
  // Everything from the data chunk's size field to the end moves up by p - 36 bytes.
  o.insert(o.end(), b.begin() + static_cast<std::ptrdiff_t>(p + 4), b.end());
  // The move shortens the file by p - 36 bytes, which are refilled with the old last p - 36 bytes
  // so the length stays. With a 4-byte PAD body p is 48 and the last 12 bytes appear twice; for a
  // canonical file p is 36 and nothing is added.
  if (o.size() < b.size())
    o.insert(o.end(), b.end() - static_cast<std::ptrdiff_t>(p - 36), b.end());
  return o;
}

TEST(ChunkRepair, CanonicalFileStaysByteForByte) {
  TempFolder folder;
  Bytes file = waveFile(100);
  // A file without any PAD tag is refused, as the refusal cases show, so the tag is needed for the
  // repair to succeed and leave this file untouched.
  append(file, "PAD ");  // the tag may stand anywhere, here behind the data
  const std::string path = folder / "canonical.wav";
  writeBytes(path, file);
  std::string error;
  ASSERT_TRUE(repairWaveFile(path, &error)) << error;
  EXPECT_EQ(readBytes(path), file);
}

TEST(ChunkRepair, PadChunkIsDroppedAndTheFileKeepsItsLength) {
  TempFolder folder;
  // The sizes cover an empty body, an odd body and one longer than the 500-byte data chunk.
  for (int padBody : {0, 4, 101, 2000}) {
    const Bytes file = waveFile(500, 16, padBody);
    // n is the PAD chunk's 8-byte header plus its body, the distance the data chunk must move.
    const std::size_t n = 8 + static_cast<std::size_t>(padBody);
    ASSERT_EQ(find(file, "data"), 36 + n);
    const std::string path = folder / "padded.wav";
    writeBytes(path, file);
    std::string error;
    ASSERT_TRUE(repairWaveFile(path, &error)) << error;
    const Bytes repaired = readBytes(path);
    ASSERT_EQ(repaired.size(), file.size()) << padBody;
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 36, repaired.begin()));
    EXPECT_EQ(find(repaired, "data"), 36u);
    // The data chunk with its size field follows at once ...
    EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(36 + n), file.end(),
                           repaired.begin() + 36));
    // ... and the file's last n bytes are its old last n bytes.
    EXPECT_TRUE(std::equal(file.end() - static_cast<std::ptrdiff_t>(n), file.end(),
                           repaired.end() - static_cast<std::ptrdiff_t>(n)));
    // The whole result must also match the byte rule in expectedRepair.
    EXPECT_EQ(repaired, expectedRepair(file));
  }
}

// A playable 8-bit mono file: RIFF header, a PCM format chunk of `fmtBody` bytes (16, or 18
// with a zero extension size), the given chunks, the data chunk and then `after` chunks.
struct Chunk {
  std::string tag;
  Bytes body;
};
Bytes playableWave(std::size_t fmtBody, const std::vector<Chunk>& before, std::size_t frames,
                   const std::vector<Chunk>& after = {}) {
  Bytes chunks;
  append(chunks, "WAVE");
  const auto add = [&](const Chunk& c) {
    append(chunks, c.tag);
    appendLe(chunks, static_cast<std::uint32_t>(c.body.size()), 4);
    chunks.insert(chunks.end(), c.body.begin(), c.body.end());
    // A chunk's size field counts only its body; an odd body is followed by one zero filler byte
    // so the next chunk starts at an even offset.
    if (c.body.size() % 2 == 1) chunks.push_back(0);
  };
  Bytes format;
  appendLe(format, 1, 2);     // PCM
  appendLe(format, 1, 2);     // mono
  appendLe(format, 8000, 4);  // frames per second
  appendLe(format, 8000, 4);  // bytes per second
  appendLe(format, 1, 2);     // block align
  appendLe(format, 8, 2);     // bits per sample
  // Resizing to 18 appends a zero two-byte extension size; 16 leaves the fields as written.
  format.resize(fmtBody, 0);
  add({"fmt ", format});
  for (const Chunk& c : before) add(c);
  Bytes samples(frames);
  // The 8-bit samples are i * 13, wrapping at 256.
  for (std::size_t i = 0; i < frames; ++i) samples[i] = static_cast<std::uint8_t>(i * 13);
  add({"data", samples});
  for (const Chunk& c : after) add(c);
  Bytes file;
  append(file, "RIFF");
  appendLe(file, static_cast<std::uint32_t>(chunks.size()), 4);
  file.insert(file.end(), chunks.begin(), chunks.end());
  return file;
}

// The frames libsndfile reads from a file image, or nothing when it cannot open it.
std::optional<std::vector<short>> framesOf(const std::string& path) {
  // SF_INFO is zeroed before opening for reading; libsndfile fills in the frame count.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return std::nullopt;
  std::vector<short> frames(static_cast<std::size_t>(info.frames));
  sf_read_short(f, frames.data(), info.frames);
  sf_close(f);
  return frames;
}

// The repair moves the real data chunk, whatever text other chunks hold, and a file that
// opened before opens afterwards with the same frames.
TEST(ChunkRepair, RepairedFilesStillOpenWithTheirFrames) {
  // A LIST body holding an INFO comment. 22 counts the 21 characters of the text plus its closing
  // zero, and the text contains "data", which a plain byte search would take for the data tag.
  const Bytes info = [] {
    Bytes b;
    append(b, "INFO");
    append(b, "ICMT");
    appendLe(b, 22, 4);
    append(b, "recorded data, take 2");
    b.push_back(0);
    return b;
  }();
  // The odd PAD case also uses 301 frames, so both the PAD chunk and the data chunk carry a filler
  // byte.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a PAD chunk", playableWave(16, {{"PAD ", Bytes(40, 0)}}, 300)},
      {"an odd PAD chunk", playableWave(16, {{"PAD ", Bytes(41, 0)}}, 301)},
      {"a list whose text says data, before the data",
       playableWave(16, {{"PAD ", Bytes(8, 0)}, {"LIST", info}}, 300)},
      {"a list whose text says data, after the data",
       playableWave(16, {{"PAD ", Bytes(8, 0)}}, 300, {{"LIST", info}})},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    const std::string path = folder / "take.wav";
    writeBytes(path, c.file);
    // The frames libsndfile reads before the repair are the reference the repaired file must
    // reproduce.
    const auto before = framesOf(path);
    ASSERT_TRUE(before) << c.what;
    std::string error;
    ASSERT_TRUE(repairWaveFile(path, &error)) << c.what << ": " << error;
    const Bytes repaired = readBytes(path);
    EXPECT_EQ(repaired.size(), c.file.size()) << c.what;
    // The data tag must end up at 36, directly behind the 16-byte format chunk.
    EXPECT_TRUE(std::equal(repaired.begin() + 36, repaired.begin() + 40, "data")) << c.what;
    EXPECT_EQ(framesOf(path), before) << c.what;
  }
}

TEST(ChunkRepair, DataTextInsideTheFormatChunkIsNotTheDataChunk) {
  // The format body spans bytes 20..35, so writing "data" at 24 puts the first text match inside
  // it, ahead of the real tag at 44.
  Bytes file = waveFile(64, 16, 0);
  std::copy_n("data", 4, file.begin() + 24);
  Bytes repaired;
  // repairedWaveChunks works on an in-memory image and writes its result into repaired.
  ASSERT_TRUE(repairedWaveChunks(file, repaired));
  EXPECT_EQ(repaired.size(), file.size());
  const std::size_t realData = 36 + 8;  // behind the empty PAD chunk
  // The kept header still holds the planted text; the real chunk moves from 44 to 36, and the last
  // 8 bytes, the empty PAD chunk's length, repeat at the end.
  Bytes expected(file.begin(), file.begin() + 36);
  expected.insert(expected.end(), file.begin() + realData, file.end());
  expected.insert(expected.end(), file.end() - 8, file.end());
  EXPECT_EQ(repaired, expected);
}

TEST(ChunkRepair, RefusesFilesItCannotRepairAndLeavesThemAlone) {
  struct Case {
    const char* what;
    Bytes file;
    const char* mentions;
  };
  // The 52-byte file is cut to 39 bytes, one under the 40 the case name gives.
  Bytes tiny = waveFile(0, 16, 0);
  tiny.resize(39);
  Bytes tagsOnly;
  // Both tags are present in only 8 bytes, so the message expected is the length one, not a
  // missing tag.
  append(tagsOnly, "PAD data");
  // Returns a copy of b with the text written over the bytes starting at `at`.
  const auto patched = [](Bytes b, std::size_t at, std::string_view with) {
    std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  Bytes bigData = waveFile(100, 16, 4);
  // With a 4-byte PAD body the data tag is at 48 and its size field at 52..55; byte 53 is the
  // size's second byte.
  bigData[36 + 12 + 5] = 0xFF;  // the data chunk claims 100 + 255 * 256 bytes
  Bytes runaway = waveFile(100, 16, 4);
  // The PAD size field spans 40..43; raising its top byte makes it 0x7F000004.
  runaway[36 + 4 + 3] = 0x7F;  // the PAD chunk runs far past the end
  // The lowercase "pad " case expects a refusal, so the tag match is case-sensitive.
  const Case cases[] = {
      {"format chunk of 18 bytes", playableWave(18, {{"PAD ", Bytes(8, 0)}}, 100),
       "format chunk is 18 bytes long"},
      {"format chunk of 14 bytes", waveFile(100, 14, 6), "format chunk is 14 bytes long"},
      {"another chunk before the format", patched(waveFile(100, 16, 4), 12, "JUNK"),
       "first chunk is \"JUNK\""},
      {"not RIFF", patched(waveFile(100, 16, 4), 0, "RIFX"), "not a RIFF wave file"},
      {"not WAVE", patched(waveFile(100, 16, 4), 8, "AVI "), "not a RIFF wave file"},
      {"data larger than the file", bigData, "claims 65380 bytes"},
      {"chunks that never reach the data", runaway, "end before a \"data\" chunk"},
      {"shorter than 40 bytes", tiny, "too short"},
      {"no tags at all, too short", tagsOnly, "too short"},
      {"no data tag", Bytes(200, 'x'), "\"data\""},
      {"no PAD tag", waveFile(100), "\"PAD \""},
      {"pad tag in other case",
       [] {
         Bytes b = waveFile(100);
         append(b, "pad ");
         return b;
       }(),
       "\"PAD \""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder / "broken.wav";
    writeBytes(path, c.file);
    std::string error;
    EXPECT_FALSE(repairWaveFile(path, &error)) << c.what;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
    // A refused file must keep its bytes exactly.
    EXPECT_EQ(readBytes(path), c.file) << c.what;
  }
  std::string error;
  // A path that does not exist fails with a read error and no file is created.
  EXPECT_FALSE(repairWaveFile(folder / "missing.wav", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// ---- stereo test mix ----

class StereoTestMixRun : public ::testing::Test {
 protected:
  // Switches channel c on with a sound file holding `data` after a canonical header.
  void channelWithData(int c, const Bytes& data, std::initializer_list<int> steps, int seed = 0) {
    // waveFile(0) yields a 44-byte file whose last four bytes are a zero data size; the seed
    // changes only the format bytes.
    Bytes file = waveFile(0, 16, -1, seed);
    // Dropping that size field lets the real data length take its place, giving a 44-byte header
    // followed by the data.
    file.resize(44 - 4);
    appendLe(file, static_cast<std::uint32_t>(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
    const std::string path = folder / ("sound " + std::to_string(c));
    writeBytes(path, file);
    auto& channel = channels[static_cast<std::size_t>(c)];
    channel.switchedOn = true;
    channel.soundPath = path;
    for (int s : steps) channel.stepOn[static_cast<std::size_t>(s)] = 1;
  }

  // Mixes frames 0 to kFrames - 1 in order, as mixFrame requires, and expects the mix to report
  // complete; a failed prepare is returned empty after its error is recorded.
  std::optional<StereoTestMix> mixed() {
    std::string error;
    auto mix = StereoTestMix::prepare(channels, &error);
    EXPECT_TRUE(mix) << error;
    if (!mix) return mix;
    for (int k = 0; k < StereoTestMix::kFrames; ++k) mix->mixFrame(k);
    EXPECT_TRUE(mix->complete());
    return mix;
  }

  TempFolder folder;
  std::array<TestMixChannel, kChannels> channels{};
};

// Bytes cycle through (i * 13 + seed) mod 256, so pattern(2000)[1] is 13.
Bytes pattern(std::size_t n, int seed = 0) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 13 + static_cast<std::size_t>(seed)) % 256);
  return bytes;
}

TEST_F(StereoTestMixRun, NoChannelOnGivesNoHeaderAndSilence) {
  const auto mix = mixed();
  ASSERT_TRUE(mix);
  EXPECT_TRUE(mix->header().empty());
  EXPECT_EQ(mix->mix(), Bytes(144000, 0));
  Bytes expected;
  // content is the header, then the ten bytes of these three fields, then the mix; here the header
  // adds nothing.
  appendLe(expected, 144000, 4);
  appendLe(expected, 8, 2);
  appendLe(expected, 144000, 4);
  expected.insert(expected.end(), 144000, 0);
  EXPECT_EQ(mix->content(), expected);
}

TEST_F(StereoTestMixRun, SoundHalfOnStepZeroThenZeroFrames) {
  const Bytes data = pattern(2000);  // half: the first 1000 bytes
  channelWithData(2, data, {0});
  const auto mix = mixed();
  ASSERT_TRUE(mix);
  const Bytes& out = mix->mix();
  // Output bytes 2k and 2k+1 are the top and low byte of frame k, and the first 1000 sound bytes
  // fill frames 0..499.
  for (std::size_t k = 0; k < 500; ++k) {
    // One channel: t stays below 65536, so its top byte is 0 and its low byte the second.
    ASSERT_EQ(out[2 * k], 0) << k;
    ASSERT_EQ(out[2 * k + 1], data[2 * k + 1]) << k;
  }
  EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(StereoTestMixRun, HeaderComesFromTheLastSwitchedOnChannel) {
  // Seeds 3, 9 and 40 give each file its own format bytes, so the header can be traced to one
  // channel.
  channelWithData(1, pattern(10), {}, 3);
  channelWithData(5, pattern(10), {}, 9);
  channelWithData(6, pattern(10), {}, 40);
  // Channel 6 keeps its file but is off, which leaves channel 5 as the last one switched on.
  channels[6].switchedOn = false;
  const auto mix = mixed();
  ASSERT_TRUE(mix);
  Bytes expected = readBytes(folder / "sound 5");
  // The header is that file's first 36 bytes plus "data", 40 bytes without the size field.
  expected.resize(36);
  append(expected, "data");
  EXPECT_EQ(mix->header(), expected);
  const Bytes content = mix->content();
  // The 40 header bytes, the 4 + 2 + 4 field bytes and the 144000-byte mix.
  EXPECT_EQ(content.size(), 40u + 4 + 2 + 4 + 144000);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), content.begin()));
}

TEST_F(StereoTestMixRun, FramesSumHighByteFirstAndKeepBits16To23) {
  struct Case {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;  // first frame of each channel
    std::uint8_t high, low;
  };
  // Each channel frame reads as first * 256 + second and the frames are summed; the output keeps
  // bits 16..23 of the sum, then its low byte. Three 0x8000 give 98304 = 0x18000, so 1 and 0x00;
  // 0x1234 alone stays under 65536, so 0 and 0x34.
  const Case cases[] = {
      {{{0x12, 0x34}}, 0, 0x34},
      {{{0xFF, 0xFF}, {0x00, 0x01}}, 1, 0},  // 65535 + 1
      {{{0x80, 0x00}, {0x80, 0x00}, {0x80, 0x00}}, 1, 0x00},
      {std::vector<std::pair<std::uint8_t, std::uint8_t>>(8, {0xFF, 0xFF}), 7, 248},  // 524280
  };
  for (const Case& c : cases) {
    channels = {};
    for (std::size_t e = 0; e < c.pairs.size(); ++e) {
      // Four data bytes give a half of two: exactly the first frame.
      channelWithData(static_cast<int>(e), {c.pairs[e].first, c.pairs[e].second, 0x55, 0x55}, {0});
    }
    const auto mix = mixed();
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->mix()[0], c.high) << c.pairs.size() << " channels";
    EXPECT_EQ(mix->mix()[1], c.low) << c.pairs.size() << " channels";
    // The 0x55 bytes lie past the half, so frame 1 stays silent.
    EXPECT_EQ(mix->mix()[2], 0);
    EXPECT_EQ(mix->mix()[3], 0);
  }
}

TEST_F(StereoTestMixRun, OddSoundCountsHalveToEven) {
  struct Case {
    std::size_t count, half;
  };
  // Each case pairs a byte count with how many leading bytes play. For count 6 the half is 3: byte
  // 2 lifts frame 1's top byte to 1 while byte 3 is cut, leaving its low byte 0.
  for (const Case& c : {Case{5, 2}, Case{7, 4}, Case{9, 4}, Case{11, 6}, Case{8, 4}, Case{6, 3},
                        Case{1, 0}, Case{0, 0}}) {
    channels = {};
    // Two channels of 0xFF bytes make both bytes of a frame visible in the mix: a sound byte
    // at 2k lifts the frame's top byte to 1, one at 2k+1 makes its low byte 254.
    channelWithData(0, Bytes(c.count, 0xFF), {0});
    channelWithData(1, Bytes(c.count, 0xFF), {0});
    const auto mix = mixed();
    ASSERT_TRUE(mix);
    for (std::size_t k = 0; k < 8; ++k) {
      // Output byte j is nonzero exactly when j is below the half.
      EXPECT_EQ(mix->mix()[2 * k], 2 * k < c.half ? 1 : 0) << "count " << c.count << ", " << k;
      EXPECT_EQ(mix->mix()[2 * k + 1], 2 * k + 1 < c.half ? 254 : 0)
          << "count " << c.count << ", " << k;
    }
  }
}

TEST_F(StereoTestMixRun, LongHalfPushesLaterStepsBack) {
  // h = 20000: step 0 takes 2h - 18000 = 22000 bytes, so step 1 starts at 22000.
  Bytes data(40000, 0);
  // Only the odd bytes of the first 20000 are 1, so each frame sums to at most 1 and even output
  // bytes stay 0.
  for (std::size_t i = 1; i < 20000; i += 2) data[i] = 0x01;
  channelWithData(0, data, {0, 1, 7, 8, 31});
  const auto mix = mixed();
  ASSERT_TRUE(mix);
  const Bytes& out = mix->mix();
  // With one channel, the odd output bytes carry the sound's odd bytes directly.
  const auto lowAt = [&](std::size_t trackByte) { return out[trackByte]; };  // odd bytes
  // 19999 is the last odd byte of the 20000-byte half; 20001 is past it.
  EXPECT_EQ(lowAt(19999), 1);
  EXPECT_EQ(lowAt(20001), 0);
  // 21999 still lies within step 0's 22000 bytes but past the sound, so it is silent.
  EXPECT_EQ(lowAt(21999), 0);
  EXPECT_EQ(lowAt(22001), 1);  // step 1, pushed back by 4000
  EXPECT_EQ(lowAt(22000 + 19999), 1);
  EXPECT_EQ(lowAt(22000 + 20001), 0);
  // Step 7 would start at 44000 + 5 x 18000 = 134000 and is cut after 10000 of its bytes;
  // steps 8 and 31 play no part.
  EXPECT_EQ(lowAt(133999), 0);
  EXPECT_EQ(lowAt(134001), 1);
  EXPECT_EQ(lowAt(143999), 1);
  // Step 7's sound is cut where the 144000-byte mix ends.
  EXPECT_EQ(out.size(), 144000u);
}

TEST_F(StereoTestMixRun, StepsBeyondTheEighthPlayNoPart) {
  channelWithData(0, Bytes(200, 0x01), {8, 9, 31});
  const auto mix = mixed();
  ASSERT_TRUE(mix);
  // Steps from 8 on leave the mix silent, yet the switched-on channel still supplies a 40-byte
  // header.
  EXPECT_EQ(mix->mix(), Bytes(144000, 0));
  EXPECT_EQ(mix->header().size(), 40u);
}

TEST_F(StereoTestMixRun, WritingKeepsTheTailOfALongerOldFile) {
  channelWithData(0, pattern(100), {0});
  const auto mix = mixed();
  ASSERT_TRUE(mix);
  const std::string path = folder / "total.wav";
  const Bytes content = mix->content();

  // The old file is 777 bytes longer than the content, and its seed of 5 makes its bytes differ
  // from those written.
  Bytes old = pattern(content.size() + 777, 5);
  writeBytes(path, old);
  std::string error;
  // writeTo overwrites from the start and leaves the bytes past content.size() in place.
  ASSERT_TRUE(mix->writeTo(path, &error)) << error;
  Bytes expected = content;
  expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(content.size()),
                  old.end());
  EXPECT_EQ(readBytes(path), expected);

  writeBytes(path, pattern(300, 1));  // a shorter old file is covered completely
  ASSERT_TRUE(mix->writeTo(path, &error)) << error;
  EXPECT_EQ(readBytes(path), content);

  // With no file present, writeTo creates one holding exactly the content.
  fs::remove(path);
  ASSERT_TRUE(mix->writeTo(path, &error)) << error;
  EXPECT_EQ(readBytes(path), content);
}

TEST_F(StereoTestMixRun, BadInputNamesTheChannelAndPathAndWritesNothing) {
  struct Case {
    const char* what;
    // spoil changes channel 3 after it has been set up with a valid sound.
    std::function<void(TestMixChannel&)> spoil;
    const char* mentions;
  };
  const Case cases[] = {
      {"missing file", [&](TestMixChannel& c) { c.soundPath = folder / "no such sound"; },
       "cannot read"},
      {"folder", [&](TestMixChannel& c) { c.soundPath = folder / ""; }, "cannot read"},
      {"no data tag",
       [&](TestMixChannel& c) {
         writeBytes(folder / "no data", Bytes(100, 'x'));
         c.soundPath = folder / "no data";
       },
       "\"data\""},
      {"header too short",
       [&](TestMixChannel& c) {
         Bytes b;
         append(b, "RIFFdata");
         writeBytes(folder / "short", b);
         c.soundPath = folder / "short";
       },
       "too short"},
      {"pipe, which must not make the mix wait",
       [&](TestMixChannel& c) {
         // Opening a FIFO for reading can block until a writer appears; the case expects prepare
         // to return with the pipe error instead.
         ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
         c.soundPath = folder / "pipe";
       },
       "it is a pipe (FIFO), not a file"},
      {"device", [&](TestMixChannel& c) { c.soundPath = "/dev/zero"; },
       "it is a device, not a file"},
      {"far too large",
       [&](TestMixChannel& c) {
         writeBytes(folder / "huge", {});
         // resize_file extends the empty file to 1 << 31 bytes, 2 GiB, without writing data, well
         // over the 64 MB the message names.
         fs::resize_file(folder / "huge", std::uintmax_t{1} << 31);
         c.soundPath = folder / "huge";
       },
       "no file of its kind is over 64 MB"},
  };
  for (const Case& c : cases) {
    channels = {};
    channelWithData(0, pattern(10), {0});
    channelWithData(3, pattern(10), {0});
    c.spoil(channels[3]);
    std::string error;
    EXPECT_FALSE(StereoTestMix::prepare(channels, &error)) << c.what;
    // channels[3] is reported as "channel 4", so the message counts channels from 1.
    EXPECT_NE(error.find("channel 4"), std::string::npos) << c.what << ": " << error;
    // The message must also contain the path exactly as spoil set it.
    EXPECT_NE(error.find(channels[3].soundPath), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
  }
  // A switched-off channel's file is not read at all.
  channels = {};
  channels[2].soundPath = folder / "no such sound";
  channels[2].stepOn[0] = 1;
  // Here prepare is called without an error pointer; the channel has a step on and a missing file
  // but is not switched on.
  EXPECT_TRUE(StereoTestMix::prepare(channels));
}

TEST_F(StereoTestMixRun, FramesGoInOrderAndOnlyACompleteMixIsWritten) {
  // No channel is on, so prepare succeeds with an all-silent mix.
  auto mix = StereoTestMix::prepare(channels);
  ASSERT_TRUE(mix);
  // Frames must be mixed in order from 0; skipping ahead throws std::logic_error.
  EXPECT_THROW(mix->mixFrame(1), std::logic_error);
  mix->mixFrame(0);
  EXPECT_EQ(mix->framesMixed(), 1);
  std::string error;
  // One mixed frame out of kFrames is not a complete mix, so writeTo fails and creates no file.
  EXPECT_FALSE(mix->writeTo(folder / "total.wav", &error));
  EXPECT_FALSE(fs::exists(folder / "total.wav"));
}

}  // namespace
}  // namespace ry
