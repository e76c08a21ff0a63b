// Pattern file layout: waves path (32-bit count, no length of its own), tempo, eight
// channel blocks (the Channel record then volume, pan, pitch as 32-bit), 21 pad map entries.
#include "files/PatternFile.h"

#include <utility>

#include "files/BinaryReader.h"
#include "files/BinaryWriter.h"
#include "files/Cp1252.h"
#include "files/ValueChecks.h"

namespace ry {

namespace {

// Writes the fields in exactly the order readChannel reads them back. A field moved in one must
// move in the other, or every later byte is misread.
void writeChannel(BinaryWriter& w, const PatternChannel& ch) {
  const Channel& r = ch.record;
  w.writeCountedString(utf8ToCp1252(r.soundPath));
  w.writeInt16(r.active);
  w.writeInt16(r.reserved);
  w.writeInt16s(r.stepX);
  w.writeInt16s(r.stepOn);
  w.writeCountedString(utf8ToCp1252(r.wavesPath));
  w.writeInt16(r.soundIndex);
  w.writeInt32(ch.volume);
  w.writeInt32(ch.pan);
  w.writeInt32(ch.pitch);
}

// Reads one channel block; returns a message when a string length is negative.
std::string readChannel(BinaryReader& r, PatternChannel& ch) {
  Channel& rec = ch.record;
  const CountedString soundPath = r.readCountedString();
  if (soundPath.length < 0) return badLength("sound path", soundPath.length);
  rec.soundPath = cp1252ToUtf8(soundPath.bytes);
  rec.active = r.readInt16();
  rec.reserved = r.readInt16();
  r.readInt16s(rec.stepX);
  r.readInt16s(rec.stepOn);
  const CountedString wavesPath = r.readCountedString();
  if (wavesPath.length < 0) return badLength("waves path", wavesPath.length);
  rec.wavesPath = cp1252ToUtf8(wavesPath.bytes);
  rec.soundIndex = r.readInt16();
  ch.volume = r.readInt32();
  ch.pan = r.readInt32();
  ch.pitch = r.readInt32();
  return {};
}

// Range faults are checked in record order (sound index, volume, pan, pitch), and the first one is
// returned. The sound index is widened to 32 bits so every pair in the braced list has one type.
std::string checkChannel(const PatternChannel& ch) {
  for (const auto& [range, value] :
       {std::pair{kSoundIndexRange, std::int32_t{ch.record.soundIndex}},
        std::pair{kVolumeRange, ch.volume}, std::pair{kPanRange, ch.pan},
        std::pair{kPitchRange, ch.pitch}}) {
    std::string error = checkRange(range, value);
    if (!error.empty()) return error;
  }
  return {};
}

// The first thing wrong with a fully read pattern, in file order, or empty.
std::string check(const PatternFileData& data) {
  std::string error = checkRange(kTempoRange, data.tempo);
  if (!error.empty()) return error;
  for (int i = 0; i < kChannels; ++i) {
    // Channels are numbered from 1 in the message, so data.channels[0] is reported as "channel 1".
    error = within("channel " + std::to_string(i + 1), checkChannel(data.channels[i]));
    if (!error.empty()) return error;
  }
  for (int p = 0; p < kPadMapEntries; ++p) {
    error = within("pad map entry " + std::to_string(p + 1),
                   checkRange(kSoundIndexRange, data.padMap[p]));
    if (!error.empty()) return error;
  }
  return {};
}

Parsed<PatternFileData> rejected(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

// The waves path is written as a bare 32-bit byte count followed by the bytes, not through
// writeCountedString. decodePatternFile reads it back the same way.
std::vector<std::uint8_t> encodePatternFile(const PatternFileData& data) {
  BinaryWriter w;
  const std::string path = utf8ToCp1252(data.wavesPath);
  w.writeInt32(static_cast<std::int32_t>(path.size()));
  w.writeBytes(path);
  w.writeInt16(data.tempo);
  for (const PatternChannel& ch : data.channels) writeChannel(w, ch);
  w.writeInt16s(data.padMap);
  return w.take();
}

Parsed<PatternFileData> decodePatternFile(std::span<const std::uint8_t> bytes) {
  // Only a zero-length file is refused here; any other short file goes on to the range checks.
  if (bytes.empty()) return rejected("the file is empty");
  BinaryReader r(bytes);
  PatternFileData data;
  const std::int32_t n = r.readInt32();
  // The count is held to the bytes left, so a damaged length cannot ask for more than the file
  // holds.
  if (n < 0 || static_cast<std::size_t>(n) > r.remaining())
    return rejected(badLength("waves path", n));
  data.wavesPath = cp1252ToUtf8(r.readBytes(static_cast<std::size_t>(n)));
  data.tempo = r.readInt16();
  for (int i = 0; i < kChannels; ++i) {
    std::string error =
        within("channel " + std::to_string(i + 1), readChannel(r, data.channels[i]));
    if (!error.empty()) return rejected(std::move(error));
  }
  r.readInt16s(data.padMap);
  // Ranges are checked only once everything is read, so a range fault is reported only when no
  // string length was bad.
  std::string error = check(data);
  if (!error.empty()) return rejected(std::move(error));
  return {std::move(data), {}};
}

}  // namespace ry
