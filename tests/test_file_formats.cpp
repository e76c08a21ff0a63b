// Pattern and song files: byte layout, text encoding, what a damaged file is turned down for
// and what odd but harmless files still load as.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/BinaryReader.h"
#include "files/BinaryWriter.h"
#include "files/Cp1252.h"
#include "files/PatternFile.h"
#include "files/SongFile.h"

namespace ry {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected file images are spelled out with this, independently of BinaryWriter.
struct ByteBuilder {
  // Each method appends and returns the builder, so one chain spells out a whole file image in
  // order.
  Bytes bytes;
  ByteBuilder& i16(int v) {
    // The unsigned cast gives a negative value its two's complement form: -2 becomes 0xFFFE and is
    // pushed as FE FF.
    const auto u = static_cast<std::uint16_t>(v);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    return *this;
  }
  // Takes 64 bits so that any value can be passed as it is; only its low 32 bits are written, low
  // byte first.
  ByteBuilder& i32(std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>((u >> shift) & 0xFF));
    return *this;
  }
  ByteBuilder& raw(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // Writes a 16-bit length followed by the bytes themselves, with no terminator.
  ByteBuilder& counted(std::string_view s) { return i16(static_cast<int>(s.size())).raw(s); }
};

// Overwrites two bytes in place, low byte first, to damage a file image after it was encoded.
void patch16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The shift works on the 64-bit value, so -5 is written as FB FF FF FF.
void patch32(Bytes& b, std::size_t at, std::int64_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// Takes the image by value and returns it shortened, like a file that ends early.
Bytes cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

// ---------------------------------------------------------------------------------------
// Binary reader and writer

TEST(BinaryReader, ReadsLittleEndianAndZerosPastTheEnd) {
  // FE FF reads as -2 and the next four bytes as 0x12345678; then 41 42 reads as "AB", which
  // leaves only 07.
  const Bytes data = {0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x41, 0x42, 0x07};
  BinaryReader r(data);
  EXPECT_EQ(r.readInt16(), -2);
  EXPECT_EQ(r.readInt32(), 0x12345678);
  EXPECT_EQ(r.remaining(), 3u);
  EXPECT_EQ(r.readBytes(2), "AB");
  // One byte left: it is the low byte, the missing high byte is zero.
  EXPECT_EQ(r.readInt16(), 7);
  EXPECT_EQ(r.remaining(), 0u);
  // Past the end, every read gives zeros, and a counted string comes back with length 0 instead of
  // failing.
  EXPECT_EQ(r.readInt32(), 0);
  EXPECT_EQ(r.readBytes(3), std::string(3, '\0'));
  EXPECT_EQ(r.readCountedString().length, 0);
}

TEST(BinaryReader, BytesAndArraysRunningPastTheEndAreFilledWithZeros) {
  const Bytes data = {'x', 'y'};
  BinaryReader r(data);
  EXPECT_EQ(r.readBytes(5), std::string("xy\0\0\0", 5));

  // The arrays start filled with 9, so the test shows that every element is overwritten, including
  // those past the end.
  const Bytes values = {0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x05};
  BinaryReader v(values);
  std::array<std::int16_t, 2> shorts{9, 9};
  v.readInt16s(shorts);
  EXPECT_EQ(shorts, (std::array<std::int16_t, 2>{1, -1}));
  std::array<std::int32_t, 3> longs{9, 9, 9};
  v.readInt32s(longs);  // one whole value, then three bytes, then nothing
  // Bytes 34 12 78 56 give 0x56781234. The three bytes left, 34 12 05, give 0x051234 with a zero
  // high byte. The third value finds no bytes and is 0.
  EXPECT_EQ(longs, (std::array<std::int32_t, 3>{0x56781234, 0x051234, 0}));
}

TEST(BinaryReader, CountedStringKeepsANegativeLengthWithoutReading) {
  // -3 is a length no string can have. The reader reads nothing for it, so the next counted string
  // starts right after those two bytes.
  const Bytes data = ByteBuilder{}.i16(-3).i16(2).raw("ok").bytes;
  BinaryReader r(data);
  const CountedString bad = r.readCountedString();
  EXPECT_EQ(bad.length, -3);
  EXPECT_TRUE(bad.bytes.empty());
  const CountedString good = r.readCountedString();
  EXPECT_EQ(good.length, 2);
  EXPECT_EQ(good.bytes, "ok");
}

TEST(BinaryWriter, WritesLittleEndianAndCountedStrings) {
  BinaryWriter w;
  w.writeInt16(-2);
  w.writeInt32(0x12345678);
  w.writeInt32(-1);
  w.writeCountedString("abc");
  // The count of a written string is 16 bits, 03 00, and comes ahead of the raw characters.
  EXPECT_EQ(w.bytes(), (Bytes{0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 'a',
                              'b', 'c'}));
}

TEST(BinaryWriter, CutsACountedStringToWhatA16BitCountCanHold) {
  BinaryWriter w;
  // 40000 characters are more than kMaxCounted, so only the first kMaxCounted go out, with that
  // count before them, and they read back intact.
  w.writeCountedString(std::string(40000, 'x'));
  const Bytes& b = w.bytes();
  ASSERT_EQ(b.size(), 2 + BinaryWriter::kMaxCounted);
  BinaryReader r(b);
  EXPECT_EQ(r.readCountedString().bytes, std::string(BinaryWriter::kMaxCounted, 'x'));
}

// ---------------------------------------------------------------------------------------
// Windows-1252

TEST(Cp1252, ConvertsCharactersBothWays) {
  struct Case {
    const char* utf8;
    std::string cp1252;
  };
  // Bytes A0 to FF equal their Unicode code points, as é becomes E9. Bytes 80 to 9F stand for
  // other characters: the euro sign is 80, and the dashes and the ellipsis are 96, 97 and 85.
  const Case cases[] = {
      {"plain C:\\D\\waves\\", "plain C:\\D\\waves\\"},
      {"caf\u00e9", "caf\xE9"},
      {"\u20ac 5", "\x80 5"},
      {"\u00a0\u00ff", "\xA0\xFF"},
      {"\u0160\u0153\u2122\u0178\u201a", "\x8A\x9C\x99\x9F\x82"},
      {"\u2013\u2014\u2026", "\x96\x97\x85"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
    // The same table works in both directions, so each case is converted both ways.
    EXPECT_EQ(cp1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
  }
}

TEST(Cp1252, CharactersWithoutAOneByteFormBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  };
  // A character that has no Windows-1252 byte becomes one '?'. A malformed sequence gives one '?'
  // per byte, but a sequence that is merely cut short gives one '?' for the whole. An embedded NUL
  // passes through unchanged.
  const Case cases[] = {
      {"\u65e5\u672c", "??"},        // three-byte characters, one '?' each
      {"a\U0001F600b", "a?b"},       // four-byte character
      {"\u0080", "?"},               // control whose byte 0x80 stands for the euro sign
      {"\u0101", "?"},               // just past Latin-1
      {"\x80x", "?x"},               // stray continuation byte
      {"\xE2\x82", "?"},             // sequence cut off at the end
      {"\xE2\x82x", "?x"},           // sequence cut off by a plain character
      {"\xC0\xAF", "??"},            // overlong form
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\xFF\xFE", "??"},            // bytes that never start a sequence
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(Cp1252, EveryByteSurvivesAReadAndAWrite) {
  std::string all;
  // All 256 byte values in order, NUL included, are converted to UTF-8 and back.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = cp1252ToUtf8(all);
  EXPECT_EQ(utf8ToCp1252(utf8), all);
  // The unassigned bytes come in as the control characters of their own number.
  EXPECT_EQ(cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008d\u008f\u0090\u009d");
}

// ---------------------------------------------------------------------------------------
// Pattern files

// A pattern that uses every field with values that differ from one another.
PatternFileData samplePattern() {
  // Odd channels get empty strings and even channels non-empty ones, so both kinds of counted
  // string are written. Every value stays inside its range: pitch runs from 100 to 100 + 1414 * 7
  // = 9998, pan from -10000 to -10000 + 2857 * 7 = 9999, and volume from -3000 to -200.
  PatternFileData p;
  p.wavesPath = "C:\\Drums\\W\u00e4ves\\";
  p.tempo = -123;
  for (int i = 0; i < kChannels; ++i) {
    PatternChannel& ch = p.channels[i];
    ch.record.soundPath = i % 2 ? "" : "C:\\Drums\\W\u00e4ves\\Kick \u20ac" + std::to_string(i);
    ch.record.active = i % 3 ? kTrue : kFalse;
    ch.record.reserved = static_cast<std::int16_t>(i == 5 ? 77 : 0);
    for (int s = 0; s < kSteps; ++s) {
      ch.record.stepX[s] = static_cast<std::int16_t>(2850 + 150 * s + i);
      ch.record.stepOn[s] = static_cast<std::int16_t>((s + i) % 3 == 0 ? 1 : 0);
    }
    // Step values of 2 and -1 lie outside on and off, to show that step values are written and
    // read back as they are.
    ch.record.stepOn[31] = static_cast<std::int16_t>(i == 2 ? 2 : ch.record.stepOn[31]);
    ch.record.stepOn[30] = static_cast<std::int16_t>(i == 4 ? -1 : ch.record.stepOn[30]);
    ch.record.wavesPath = i % 2 ? "" : "C:\\Drums\\";
    // i * 3 % 21 stays in 0..20; channel 7 gives 21 % 21 = 0.
    ch.record.soundIndex = static_cast<std::int16_t>(i * 3 % 21);
    ch.volume = -3000 + 400 * i;
    ch.pan = -10000 + 2857 * i;
    ch.pitch = 100 + 1414 * i;
  }
  // The pad map runs backwards from 20 to 0 with every value different, so an entry read from the
  // wrong place would show.
  for (int e = 0; e < kPadMapEntries; ++e) p.padMap[e] = static_cast<std::int16_t>(20 - e);
  return p;
}

// A valid pattern whose strings are all empty, so that every item sits at a known offset.
PatternFileData plainPattern(std::string wavesPath = "") {
  // Only the waves path and a pad map of 0 to 20 are set; everything else keeps the defaults of
  // PatternFileData.
  PatternFileData p;
  p.wavesPath = std::move(wavesPath);
  for (int e = 0; e < kPadMapEntries; ++e) p.padMap[e] = static_cast<std::int16_t>(e);
  return p;
}

// The head is the 4-byte waves path count plus the 2-byte tempo, 6 bytes in all. A channel block
// is 2 (sound path count) + 2 (active) + 2 (reserved) + 64 + 64 (step positions, step values) + 2
// (waves path count) + 2 (sound index) + 4 + 4 + 4 (volume, pan, pitch) = 150. With 8 channels and
// a 42-byte pad map, the file is 6 + 1200 + 42 = 1248 bytes.
constexpr std::size_t kPatternHead = 6;     // n and tempo, with an empty waves path
constexpr std::size_t kChannelBlock = 150;  // with empty strings
std::size_t channelAt(int i) {
  return kPatternHead + i * kChannelBlock;
}
// Offsets inside a channel block with empty strings.
constexpr std::size_t kSoundPathLen = 0, kWavesPathLen = 134, kPitchAt = 146;

TEST(PatternFile, StartsWithTheWavesPathAndTheTempo) {
  PatternFileData p = plainPattern("C:\\D\\waves\\");
  p.tempo = 250;
  const Bytes b = encodePatternFile(p);
  // The waves path count is 32 bits, 0B 00 00 00 for the 11 bytes of C:\D\waves\, and the tempo
  // 250 follows as FA 00.
  const Bytes expected = {0x0B, 0x00, 0x00, 0x00, 'C', ':',  '\\', 'D', '\\',
                          'w',  'a',  'v',  'e',  's', '\\', 0xFA, 0x00};
  ASSERT_GE(b.size(), 17u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 17), expected);
}

TEST(PatternFile, SizeIs1248PlusTheStringLengths) {
  EXPECT_EQ(encodePatternFile(plainPattern()).size(), 1248u);
  EXPECT_EQ(encodePatternFile(plainPattern("C:\\D\\waves\\")).size(), 1248u + 11);
  // Strings count in file bytes: "\u00e9" and "\u20ac" are one byte each there.
  PatternFileData p = plainPattern("\u00e9");
  p.channels[0].record.soundPath = "ab\u20ac";
  p.channels[7].record.wavesPath = "xyz\u00e9";
  // Each string adds its byte count in the file: 1 for "é", 3 for "ab€" and 4 for "xyzé".
  EXPECT_EQ(encodePatternFile(p).size(), 1248u + 1 + 3 + 4);
}

TEST(PatternFile, ChannelBlockIsTheRecordThenTheSliders) {
  PatternFileData p = plainPattern("P");
  PatternChannel& ch = p.channels[1];
  ch.record.soundPath = "C:\\w\\Snare \u00e9";
  ch.record.active = kTrue;
  ch.record.reserved = 9;
  for (int s = 0; s < kSteps; ++s) {
    ch.record.stepX[s] = static_cast<std::int16_t>(1000 + s);
    ch.record.stepOn[s] = static_cast<std::int16_t>(s % 2);
  }
  ch.record.wavesPath = "C:\\w\\";
  ch.record.soundIndex = 17;
  ch.volume = -2500;
  ch.pan = -9999;
  ch.pitch = 4321;

  ByteBuilder expected;
  // The sound path is written with é as E9, and kTrue goes into the file as -1 for the active
  // value.
  expected.counted("C:\\w\\Snare \xE9").i16(-1).i16(9);
  for (int s = 0; s < kSteps; ++s) expected.i16(1000 + s);
  for (int s = 0; s < kSteps; ++s) expected.i16(s % 2);
  expected.counted("C:\\w\\").i16(17).i32(-2500).i32(-9999).i32(4321);

  const Bytes b = encodePatternFile(p);
  // 4 + 1 + 2 + 150 = 157: the 32-bit count, the 1-byte path "P", the tempo and channel 0's block
  // with its empty strings.
  const std::size_t at = 4 + 1 + 2 + kChannelBlock;  // after path, tempo and channel 0
  ASSERT_GE(b.size(), at + expected.bytes.size());
  EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + expected.bytes.size()), expected.bytes);
  // The pad map closes the file.
  ByteBuilder pads;
  for (int e = 0; e < kPadMapEntries; ++e) pads.i16(e);
  // 21 entries of 2 bytes each make up the last 42 bytes.
  EXPECT_EQ(Bytes(b.end() - 42, b.end()), pads.bytes);
}

TEST(PatternFile, RoundTripsAFullPattern) {
  const PatternFileData p = samplePattern();
  const Parsed<PatternFileData> back = decodePatternFile(encodePatternFile(p));
  ASSERT_TRUE(back.value) << back.error;
  EXPECT_TRUE(back.error.empty());
  // Comparing the whole structure shows that every field survives, the reserved values and the odd
  // step values among them.
  EXPECT_EQ(*back.value, p);
}

TEST(PatternFile, UnencodableCharactersComeBackAsQuestionMarks) {
  // Neither of these two characters has a Windows-1252 byte, so each is written as '?' and reads
  // back as '?'.
  PatternFileData p = plainPattern("C:\\\u97f3\\");
  p.channels[3].record.soundPath = "Kick \u2603";
  const Parsed<PatternFileData> back = decodePatternFile(encodePatternFile(p));
  ASSERT_TRUE(back.value) << back.error;
  EXPECT_EQ(back.value->wavesPath, "C:\\?\\");
  EXPECT_EQ(back.value->channels[3].record.soundPath, "Kick ?");
}

// Pairs one damaged file image with the exact error text the decoder must give for it.
struct RejectCase {
  const char* name;
  std::function<Bytes()> bytes;
  std::string error;
};

// Starts from the plain pattern, so only the change made by the case can make the file invalid.
Bytes patternWith(const std::function<void(PatternFileData&)>& change) {
  PatternFileData p = plainPattern();
  change(p);
  return encodePatternFile(p);
}

// Encodes the plain pattern and overwrites one 16-bit value at a known offset, for damage the
// encoder would never write itself.
Bytes plainPatternPatched16(std::size_t at, int v) {
  Bytes b = encodePatternFile(plainPattern());
  patch16(b, at, v);
  return b;
}

TEST(PatternFile, RejectsWhatTheEditorCannotTake) {
  // Messages number channels and pad map entries from 1, so channels[2] is "channel 3" and
  // padMap[20] is "entry 21". In the huge pitch case, 0x7FFF goes over the high half of channel
  // 0's default pitch 7500 = 0x1D4C, which gives 0x7FFF1D4C = 2147425612.
  const RejectCase cases[] = {
      {"empty file", [] { return Bytes{}; }, "the file is empty"},
      {"negative waves path length",
       [] {
         Bytes b = encodePatternFile(plainPattern("abc"));
         patch32(b, 0, -5);
         return b;
       },
       "the waves path length -5 is not valid"},
      {"waves path longer than the file",
       [] {
         Bytes b = encodePatternFile(plainPattern());
         patch32(b, 0, 1245);  // 1244 bytes follow the count
         return b;
       },
       "the waves path length 1245 is not valid"},
      {"waves path count cut short",
       [] {
         // Only the low half of the count is present. The missing bytes read as zero, which makes
         // a count of 16, and no bytes follow for the path.
         return Bytes{0x10, 0x00};
       },
       "the waves path length 16 is not valid"},
      {"tempo too high", [] { return patternWith([](auto& p) { p.tempo = 999; }); },
       "the tempo 999 is outside -400..350"},
      {"tempo too low", [] { return patternWith([](auto& p) { p.tempo = -401; }); },
       "the tempo -401 is outside -400..350"},
      {"negative sound path length",
       [] { return plainPatternPatched16(channelAt(2) + kSoundPathLen, -1); },
       "channel 3: the sound path length -1 is not valid"},
      {"negative channel waves path length",
       [] { return plainPatternPatched16(channelAt(7) + kWavesPathLen, -32768); },
       "channel 8: the waves path length -32768 is not valid"},
      {"sound index too high",
       [] { return patternWith([](auto& p) { p.channels[0].record.soundIndex = 21; }); },
       "channel 1: the sound index 21 is outside 0..20"},
      {"sound index -1",
       [] { return patternWith([](auto& p) { p.channels[5].record.soundIndex = -1; }); },
       "channel 6: the sound index -1 is outside 0..20"},
      {"volume above 0", [] { return patternWith([](auto& p) { p.channels[1].volume = 1; }); },
       "channel 2: the volume 1 is outside -3000..0"},
      {"volume below -3000",
       [] { return patternWith([](auto& p) { p.channels[1].volume = -3001; }); },
       "channel 2: the volume -3001 is outside -3000..0"},
      {"pan too far right", [] { return patternWith([](auto& p) { p.channels[3].pan = 10001; }); },
       "channel 4: the pan 10001 is outside -10000..10000"},
      {"pan too far left", [] { return patternWith([](auto& p) { p.channels[3].pan = -10001; }); },
       "channel 4: the pan -10001 is outside -10000..10000"},
      {"pitch 0", [] { return patternWith([](auto& p) { p.channels[2].pitch = 0; }); },
       "channel 3: the pitch 0 is outside 100..10000"},
      {"pitch too high", [] { return patternWith([](auto& p) { p.channels[6].pitch = 10001; }); },
       "channel 7: the pitch 10001 is outside 100..10000"},
      {"huge 32-bit pitch",
       [] { return plainPatternPatched16(channelAt(0) + kPitchAt + 2, 0x7FFF); },
       "channel 1: the pitch 2147425612 is outside 100..10000"},
      {"pad map entry too high", [] { return patternWith([](auto& p) { p.padMap[20] = 21; }); },
       "pad map entry 21: the sound index 21 is outside 0..20"},
      {"pad map entry negative", [] { return patternWith([](auto& p) { p.padMap[0] = -1; }); },
       "pad map entry 1: the sound index -1 is outside 0..20"},
      {"cut before the first channel's pitch",
       [] { return cut(encodePatternFile(plainPattern()), channelAt(0) + kPitchAt); },
       "channel 1: the pitch 0 is outside 100..10000"},
      {"cut inside the last channel's pitch",
       [] { return cut(encodePatternFile(plainPattern()), channelAt(7) + kPitchAt + 1); },
       "channel 8: the pitch 76 is outside 100..10000"},  // 7500 = 0x1D4C keeps only 0x4C
      {"sound path running into the rest of the file",
       [] { return plainPatternPatched16(channelAt(0) + kSoundPathLen, 200); },
       "channel 1: the pitch 0 is outside 100..10000"},
  };
  for (const RejectCase& c : cases) {
    // Each case must come back with no value and with exactly the expected text.
    const Parsed<PatternFileData> r = decodePatternFile(c.bytes());
    EXPECT_FALSE(r.value) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

TEST(PatternFile, AcceptsEveryValueAtTheEdgesOfItsRange) {
  // Even channels take the low end of every range and odd channels the high end, so both ends are
  // read back from one file.
  PatternFileData p = plainPattern();
  p.tempo = -400;
  for (int i = 0; i < kChannels; ++i) {
    const bool low = i % 2 == 0;
    p.channels[i].record.soundIndex = static_cast<std::int16_t>(low ? 0 : 20);
    p.channels[i].volume = low ? -3000 : 0;
    p.channels[i].pan = low ? -10000 : 10000;
    p.channels[i].pitch = low ? 100 : 10000;
  }
  p.padMap.fill(20);
  for (const std::int16_t tempo : {std::int16_t{-400}, std::int16_t{350}}) {
    p.tempo = tempo;
    const Parsed<PatternFileData> r = decodePatternFile(encodePatternFile(p));
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(*r.value, p);
  }
}

TEST(PatternFile, LoadsAFileCutInsideThePadMapWithZerosForTheRest) {
  const PatternFileData p = samplePattern();
  const Bytes whole = encodePatternFile(p);
  // Five whole entries and the low byte of the sixth remain.
  const Parsed<PatternFileData> r = decodePatternFile(cut(whole, whole.size() - 42 + 11));
  ASSERT_TRUE(r.value) << r.error;
  PatternFileData expected = p;
  for (int e = 5; e < kPadMapEntries; ++e) expected.padMap[e] = 0;
  expected.padMap[5] = p.padMap[5];  // 15 fits in the low byte
  EXPECT_EQ(*r.value, expected);
  EXPECT_EQ(r.value->padMap[6], 0);
}

TEST(PatternFile, KeepsOddStepValuesAndIgnoresTrailingBytes) {
  PatternFileData p = plainPattern();
  // Step values and the active value are not range-checked, so 2, -1, 32767 and 5 load as they
  // are.
  p.channels[0].record.stepOn[0] = 2;
  p.channels[0].record.stepOn[1] = -1;
  p.channels[0].record.stepOn[2] = 32767;
  p.channels[0].record.active = 5;
  Bytes b = encodePatternFile(p);
  // Left over from a longer file saved earlier in the same place.
  const Bytes old = encodePatternFile(samplePattern());
  // Bytes after the pad map are never read, so the result equals the short pattern alone.
  b.insert(b.end(), old.begin(), old.end());
  const Parsed<PatternFileData> r = decodePatternFile(b);
  ASSERT_TRUE(r.value) << r.error;
  EXPECT_EQ(*r.value, p);
}

// ---------------------------------------------------------------------------------------
// Song files

// The entry for slot 2 as the song list builds it: 17 characters.
const std::string kEntrySlot2 = "002\tPattern: \tA 3";

std::string field18(std::string s) {
  // resize pads a shorter entry with spaces and cuts a longer one down to kSongEntryWidth.
  s.resize(kSongEntryWidth, ' ');
  return s;
}

// seed shifts the values so that different slots differ, and every value stays in range: the
// highest volume is -3000 + 100 * (7 + 9) = -1400 for seed 9, and the highest pitch is 7100 +
// seed. The strings include ä and €, so that their encoding inside slots is covered.
PatternSlot storedSlot(int seed) {
  PatternSlot s;
  for (int c = 0; c < kChannels; ++c) {
    s.soundIndex[c] = static_cast<std::int16_t>((c + seed) % 21);
    s.volume[c] = -3000 + 100 * (c + seed);
    s.pan[c] = -10000 + 2500 * c;
    s.pitch[c] = 100 + 1000 * c + seed;
    s.checked[c] = static_cast<std::int16_t>(c % 2);
  }
  for (int i = 0; i < kSteps * kChannels; ++i) {
    // stepOn is 1 on every fifth step, counted from seed.
    s.stepOn[i] = static_cast<std::int16_t>((i + seed) % 5 == 0);
    s.stepX[i] = static_cast<std::int16_t>(2850 + i);
  }
  s.stored = kTrue;
  s.tempoSlider = 100 + seed;
  s.sourceFile = "C:\\Songs\\beat" + std::to_string(seed) + ".drm";
  s.wavesPath = "C:\\W\u00e4ves\\";
  s.name = "Groove \u20ac" + std::to_string(seed);
  return s;
}

SongFileData sampleSong() {
  SongFileData song;
  song.tempo = 300;
  // The third entry is not padded and names no slot label; only the first entry has to name a
  // slot.
  song.entries = {field18(kEntrySlot2), field18("005\tPattern: \tA 6"),
                  "002 caf\u00e9 \u2022        "};
  song.slots[2] = storedSlot(2);
  song.slots[5] = storedSlot(5);
  song.slots[5].soundIndex[3] = -1;  // no sound chosen for that channel
  // Slot 9 was stored once and cleared: its values stay behind, out of every range.
  song.slots[9] = storedSlot(9);
  song.slots[9].stored = kFalse;
  song.slots[9].pitch.fill(0);
  song.slots[9].tempoSlider = 5000;
  return song;
}

// A slot record holds 8 sound indexes (16 bytes), then volumes, pans and pitches (3 × 32 = 96),
// then 256 step values and 256 positions (1024), which puts the stored flag at 1136. The 8 check
// boxes take bytes 1138..1153 and the tempo 1154..1157, and three string counts at 1158, 1160 and
// 1162 end the record at 1164.
constexpr std::size_t kSlotRecord = 1164;  // with empty strings
std::size_t slotAt(int s, std::size_t entries) {
  // The header is the 2-byte tempo, the 4-byte tag and the 2-byte count, and each list entry takes
  // 18 bytes before the slots begin.
  return 8 + 18 * entries + s * kSlotRecord;
}
// Offsets inside a slot record.
constexpr std::size_t kSlotStoredAt = 1136, kSlotTempoAt = 1154, kSlotSourceLen = 1158,
                      kSlotWavesLen = 1160, kSlotNameLen = 1162;

TEST(SongFile, HeaderHoldsTempoTagCountAndFixedWidthEntries) {
  SongFileData song;
  song.tempo = 250;
  // The count holds the index of the last entry, so two entries are written as 1. The longer entry
  // is cut to 18 bytes, and the 17-character one gets one space.
  song.entries = {kEntrySlot2, "010\tPattern: \tB 3 and more"};
  const Bytes b = encodeSongFile(song);
  // "\xFA" and the NUL are appended separately, because a string literal passed as string_view
  // would end at the NUL.
  const Bytes expected = ByteBuilder{}
                             .raw("\xFA")
                             .raw(std::string(1, '\0'))
                             .raw("LIST")
                             .i16(1)
                             .raw("002\tPattern: \tA 3 ")
                             .raw("010\tPattern: \tB 3 ")
                             .bytes;
  ASSERT_GE(b.size(), expected.size());
  EXPECT_EQ(Bytes(b.begin(), b.begin() + expected.size()), expected);
  // 8 + 16 × 1164 + 36 bytes: the header, the sixteen empty slot records and the two entries.
  EXPECT_EQ(b.size(), 8u + 16 * 1164 + 18 * 2);
}

TEST(SongFile, EmptyListIsWrittenAsMinusOne) {
  const Bytes b = encodeSongFile(SongFileData{});
  EXPECT_EQ(b.size(), 8u + 16 * 1164);
  // An empty list is written as count -1, FF FF, with no entry bytes.
  EXPECT_EQ(b[6], 0xFF);
  EXPECT_EQ(b[7], 0xFF);
  const Parsed<SongFileData> r = decodeSongFile(b);
  ASSERT_TRUE(r.value) << r.error;
  EXPECT_TRUE(r.value->entries.empty());
}

TEST(SongFile, SizeGrowsByEighteenPerEntryAndBySlotStrings) {
  SongFileData song;
  song.entries.assign(3, "001");
  // 3 entries × 18 = 54. Then "éé" adds 2 file bytes and "a.drm" adds 5.
  EXPECT_EQ(encodeSongFile(song).size(), 8u + 16 * 1164 + 54);
  song.slots[15].name = "\u00e9\u00e9";
  song.slots[0].sourceFile = "a.drm";
  EXPECT_EQ(encodeSongFile(song).size(), 8u + 16 * 1164 + 54 + 2 + 5);
}

TEST(SongFile, SeventeenCharacterEntryComesBackWithItsTrailingSpace) {
  SongFileData song;
  song.entries = {kEntrySlot2};
  song.slots[2] = storedSlot(2);
  const Parsed<SongFileData> r = decodeSongFile(encodeSongFile(song));
  ASSERT_TRUE(r.value) << r.error;
  ASSERT_EQ(r.value->entries.size(), 1u);
  // Because the width is fixed, the reader gets all 18 characters back, the padding space
  // included.
  EXPECT_EQ(r.value->entries[0], kEntrySlot2 + " ");
}

TEST(SongFile, SlotRecordIsItsMembersInOrder) {
  SongFileData song;
  song.slots[1] = storedSlot(4);
  const PatternSlot& s = song.slots[1];
  ByteBuilder expected;
  for (int c = 0; c < kChannels; ++c) expected.i16(s.soundIndex[c]);
  for (int c = 0; c < kChannels; ++c) expected.i32(s.volume[c]);
  for (int c = 0; c < kChannels; ++c) expected.i32(s.pan[c]);
  for (int c = 0; c < kChannels; ++c) expected.i32(s.pitch[c]);
  for (int i = 0; i < kSteps * kChannels; ++i) expected.i16(s.stepOn[i]);
  for (int i = 0; i < kSteps * kChannels; ++i) expected.i16(s.stepX[i]);
  // The stored flag kTrue is written as -1.
  expected.i16(-1);
  for (int c = 0; c < kChannels; ++c) expected.i16(s.checked[c]);
  expected.i32(s.tempoSlider)
      .counted(s.sourceFile)
      .counted("C:\\W\xE4ves\\")
      .counted(
          "Groove \x80"
          "4");

  const Bytes b = encodeSongFile(song);
  const std::size_t at = slotAt(1, 0);
  ASSERT_GE(b.size(), at + expected.bytes.size());
  EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + expected.bytes.size()), expected.bytes);
  // The numbers before it take 1154 bytes.
  EXPECT_EQ(Bytes(b.begin() + at + kSlotTempoAt, b.begin() + at + kSlotTempoAt + 4),
            ByteBuilder{}.i32(104).bytes);
}

TEST(SongFile, RoundTripsAFullSong) {
  const SongFileData song = sampleSong();
  const Parsed<SongFileData> r = decodeSongFile(encodeSongFile(song));
  ASSERT_TRUE(r.value) << r.error;
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(*r.value, song);
}

Bytes songWith(const std::function<void(SongFileData&)>& change) {
  SongFileData song;
  // One entry "000" lets the first-entry check pass, so only the case's change can make the file
  // invalid.
  song.entries = {"000"};
  change(song);
  return encodeSongFile(song);
}

// One list entry, slot 0 stored, all strings empty: items sit at fixed offsets.
Bytes plainSongPatched16(int slot, std::size_t at, int v) {
  Bytes b = songWith([](SongFileData&) {});
  // One list entry comes before the slots, hence slotAt(slot, 1).
  patch16(b, slotAt(slot, 1) + at, v);
  return b;
}

TEST(SongFile, RejectsWhatTheSlotsCannotTake) {
  // Slots are named by bank and number in messages, index 0 as A 1, 8 as B 1 and 15 as B 8. Value
  // ranges are checked only in stored slots, while the stored flag and the check boxes are checked
  // in every slot. A slot's sound index may be -1, unlike in a pattern file. A slot of zeros
  // marked stored fails on its pitch, since 0 is outside 100..10000 but inside the other ranges.
  const RejectCase cases[] = {
      {"tempo too high", [] { return songWith([](auto& s) { s.tempo = 351; }); },
       "the tempo 351 is outside -400..350"},
      {"tempo too low", [] { return songWith([](auto& s) { s.tempo = -32768; }); },
       "the tempo -32768 is outside -400..350"},
      {"first entry not a number",
       [] { return songWith([](auto& s) {
              // The second entry is a valid slot number, so the failure comes from the first entry
              // alone.
              s.entries = {"abc", "000"};
            }); },
       "the first song list entry does not start with a slot number 000..015"},
      {"first entry names slot 16",
       [] { return songWith([](auto& s) { s.entries = {"016\tPattern: \tC 1"}; }); },
       "the first song list entry does not start with a slot number 000..015"},
      {"first entry with two digits",
       [] { return songWith([](auto& s) { s.entries = {"12\tPattern"}; }); },
       "the first song list entry does not start with a slot number 000..015"},
      {"first entry with a sign", [] { return songWith([](auto& s) { s.entries = {"-01"}; }); },
       "the first song list entry does not start with a slot number 000..015"},
      {"first entry past the end of the file",
       [] { return ByteBuilder{}.i16(0).raw("LIST").i16(0).bytes; },
       "the first song list entry does not start with a slot number 000..015"},
      {"nothing in the file", [] { return Bytes{}; }, "the file is empty"},
      {"26 bytes claiming 16384 entries",
       [] { return ByteBuilder{}.i16(250).raw("LIST").i16(16383).raw(field18("000")).bytes; },
       "the song list claims 16384 entries, but the file has room for 1"},
      {"the largest count with no room for more than one entry",
       [] { return ByteBuilder{}.i16(250).raw("LIST").i16(32767).raw(field18("001")).bytes; },
       "the song list claims 32768 entries, but the file has room for 1"},
      {"last entry cut short",
       [] {
         // Three entries need 8 + 54 = 62 bytes; cut to 61 bytes, the file has room for only two.
         return cut(songWith([](auto& s) { s.entries = {"000", "001", "002"}; }), 8 + 18 * 3 - 1);
       },
       "the song list claims 3 entries, but the file has room for 2"},
      {"negative source file length", [] { return plainSongPatched16(0, kSlotSourceLen, -1); },
       "slot A 1: the source file length -1 is not valid"},
      {"negative waves path length", [] { return plainSongPatched16(8, kSlotWavesLen, -7); },
       "slot B 1: the waves path length -7 is not valid"},
      {"negative name length", [] { return plainSongPatched16(15, kSlotNameLen, -2); },
       "slot B 8: the name length -2 is not valid"},
      {"stored slot tempo",
       [] {
         // storedSlot(0) is valid in every other field, so the tempo of 351 alone makes the slot
         // fail.
         return songWith([](auto& s) { s.slots[3] = storedSlot(0), s.slots[3].tempoSlider = 351; });
       },
       "slot A 4: the tempo 351 is outside -400..350"},
      {"stored slot sound index too high",
       [] {
         return songWith(
             [](auto& s) { s.slots[0] = storedSlot(0), s.slots[0].soundIndex[7] = 21; });
       },
       "slot A 1: channel 8: the sound index 21 is outside -1..20"},
      {"stored slot sound index -2",
       [] {
         return songWith(
             [](auto& s) { s.slots[0] = storedSlot(0), s.slots[0].soundIndex[0] = -2; });
       },
       "slot A 1: channel 1: the sound index -2 is outside -1..20"},
      {"stored slot volume",
       [] {
         return songWith([](auto& s) { s.slots[6] = storedSlot(0), s.slots[6].volume[2] = 1; });
       },
       "slot A 7: channel 3: the volume 1 is outside -3000..0"},
      {"stored slot pan",
       [] {
         return songWith([](auto& s) { s.slots[12] = storedSlot(0), s.slots[12].pan[1] = -10001; });
       },
       "slot B 5: channel 2: the pan -10001 is outside -10000..10000"},
      {"stored slot pitch",
       [] {
         return songWith([](auto& s) { s.slots[5] = storedSlot(0), s.slots[5].pitch[3] = 0; });
       },
       "slot A 6: channel 4: the pitch 0 is outside 100..10000"},
      {"stored slot pitch too high",
       [] {
         return songWith([](auto& s) { s.slots[5] = storedSlot(0), s.slots[5].pitch[0] = 10001; });
       },
       "slot A 6: channel 1: the pitch 10001 is outside 100..10000"},
      {"stored flag 1", [] { return songWith([](auto& s) { s.slots[4].stored = 1; }); },
       "slot A 5: the stored flag 1 is neither -1 nor 0"},
      {"stored flag -2 in a slot of nothing but zeros",
       [] { return plainSongPatched16(9, kSlotStoredAt, -2); },
       "slot B 2: the stored flag -2 is neither -1 nor 0"},
      {"stored slot with a box value of 5",
       [] {
         return songWith([](auto& s) { s.slots[0] = storedSlot(0), s.slots[0].checked[2] = 5; });
       },
       "slot A 1: channel 3: the check box value 5 is outside 0..1"},
      {"empty slot with a box value of -1",
       [] { return songWith([](auto& s) { s.slots[2].checked[0] = -1; }); },
       "slot A 3: channel 1: the check box value -1 is outside 0..1"},
      {"slot marked stored in a file with nothing else",
       [] { return plainSongPatched16(0, kSlotStoredAt, -1); },
       "slot A 1: channel 1: the pitch 0 is outside 100..10000"},
  };
  for (const RejectCase& c : cases) {
    // Each case must come back with no value and with exactly the expected text.
    const Parsed<SongFileData> r = decodeSongFile(c.bytes());
    EXPECT_FALSE(r.value) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

TEST(SongFile, AcceptsOddButHarmlessFiles) {
  struct AcceptCase {
    const char* name;
    std::function<Bytes()> bytes;
    std::function<void(const SongFileData&)> check;
  };
  const AcceptCase cases[] = {
      {"an empty list and nothing after it",
       [] { return ByteBuilder{}.i16(250).raw("LIST").i16(-1).bytes; },
       [](const SongFileData& s) {
         EXPECT_EQ(s.tempo, 250);
         EXPECT_TRUE(s.entries.empty());
         // With nothing after the header, every slot reads as zeros, which is the value of an
         // empty PatternSlot.
         for (const PatternSlot& slot : s.slots) EXPECT_EQ(slot, PatternSlot{});
       }},
      {"cut right after its last entry",
       [] {
         return cut(songWith([](auto& s) { s.entries = {"000", "001"}; }), 8 + 18 * 2);
       },
       [](const SongFileData& s) {
         EXPECT_EQ(s.entries, (std::vector<std::string>{field18("000"), field18("001")}));
       }},
      {"any negative count means no entries",
       [] {
         Bytes b = songWith([](auto& s) { s.entries.clear(); });
         // Byte 6 is the count; any negative value there is read as an empty list.
         patch16(b, 6, -2);
         return b;
       },
       [](const SongFileData& s) { EXPECT_TRUE(s.entries.empty()); }},
      {"tag of another kind",
       [] {
         Bytes b = songWith([](SongFileData&) {});
         // The tag in bytes 2 to 5 is not checked.
         std::copy_n("ABCD", 4, b.begin() + 2);
         return b;
       },
       [](const SongFileData& s) { EXPECT_EQ(s.entries.size(), 1u); }},
      {"only the first entry must name a slot",
       [] { return songWith([](auto& s) {
              // Entries after the first are kept as they are, each padded to 18 characters.
              s.entries = {"015", "xyz", "999"};
            }); },
       [](const SongFileData& s) {
         EXPECT_EQ(s.entries,
                   (std::vector<std::string>{field18("015"), field18("xyz"), field18("999")}));
       }},
      {"cut after the entries: every slot empty",
       [] { return cut(songWith([](auto& s) { s.slots[0] = storedSlot(1); }), 8 + 18); },
       [](const SongFileData& s) {
         // The stored slot is cut off entirely, so slot 0 reads as zeros and is not stored.
         for (const PatternSlot& slot : s.slots) EXPECT_EQ(slot, PatternSlot{});
       }},
      {"cut inside a slot's numbers",
       [] { return cut(songWith([](auto& s) { s.slots[1] = storedSlot(1); }), slotAt(1, 1) + 20); },
       [](const SongFileData& s) {
         // Slot 1 is cut 20 bytes in. Its eight sound indexes (16 bytes) and its first volume (4
         // bytes) survive, and the second volume reads 0. The stored flag also reads 0, which
         // leaves the slot unstored, so its zeros are not range-checked.
         EXPECT_EQ(s.slots[1].soundIndex, storedSlot(1).soundIndex);
         EXPECT_EQ(s.slots[1].volume[0], storedSlot(1).volume[0]);
         EXPECT_EQ(s.slots[1].volume[1], 0);
         EXPECT_EQ(s.slots[1].stored, kFalse);
       }},
      {"last name running past the end reads zero bytes",
       [] {
         Bytes b = songWith([](auto& s) { s.slots[15].name = "abc"; });
         // The last five bytes are slot 15's name count and "abc". A count of 6 reads the three
         // letters plus three zeros from past the end.
         patch16(b, b.size() - 5, 6);
         return b;
       },
       [](const SongFileData& s) { EXPECT_EQ(s.slots[15].name, std::string("abc\0\0\0", 6)); }},
      {"unstored slot with values out of range",
       [] {
         return songWith([](auto& s) {
           // The slot is not stored, so none of these out-of-range values is checked.
           s.slots[4].pitch.fill(0), s.slots[4].soundIndex.fill(99), s.slots[4].tempoSlider = 9999;
         });
       },
       [](const SongFileData& s) { EXPECT_EQ(s.slots[4].pitch[0], 0); }},
      {"stored slot with no sound chosen, ranges at their edges",
       [] {
         return songWith([](auto& s) {
           s.tempo = -400;
           s.slots[0] = storedSlot(0);
           // Across the channels every range is tried at both ends, together with -1 for no sound
           // chosen.
           s.slots[0].soundIndex = {-1, 20, 0, -1, 20, 0, -1, 20};
           s.slots[0].volume = {-3000, 0, -3000, 0, -3000, 0, -3000, 0};
           s.slots[0].pan = {-10000, 10000, -10000, 10000, -10000, 10000, -10000, 10000};
           s.slots[0].pitch = {100, 10000, 100, 10000, 100, 10000, 100, 10000};
           s.slots[0].tempoSlider = 350;
           s.slots[1] = storedSlot(0);
           s.slots[1].tempoSlider = -400;
         });
       },
       [](const SongFileData& s) { EXPECT_EQ(s.slots[0].soundIndex[0], -1); }},
      {"odd step values and trailing bytes",
       [] {
         Bytes b = songWith([](auto& s) {
           s.slots[0] = storedSlot(0);
           s.slots[0].stepOn[8] = 2;
           s.slots[0].stepOn[9] = -1;
         });
         const Bytes old = encodeSongFile(sampleSong());
         // A whole song appended after the end is never read, so slot 15 stays empty.
         b.insert(b.end(), old.begin(), old.end());
         return b;
       },
       [](const SongFileData& s) {
         EXPECT_EQ(s.slots[0].stepOn[8], 2);
         EXPECT_EQ(s.slots[0].stepOn[9], -1);
         EXPECT_EQ(s.slots[15], PatternSlot{});
       }},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed<SongFileData> r = decodeSongFile(c.bytes());
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_TRUE(r.error.empty());
    c.check(*r.value);
  }
}

TEST(SongFile, LongListKeepsAtMost32768Entries) {
  SongFileData song;
  // 40000 entries are more than a 16-bit last-index count can describe, so only 32768 are written,
  // with count 32767, and all of them come back.
  song.entries.assign(40000, "000");
  const Bytes b = encodeSongFile(song);
  EXPECT_EQ(b.size(), 8u + 16 * 1164 + 18 * 32768);
  const Parsed<SongFileData> r = decodeSongFile(b);
  ASSERT_TRUE(r.value) << r.error;
  EXPECT_EQ(r.value->entries.size(), 32768u);
}

}  // namespace
}  // namespace ry
