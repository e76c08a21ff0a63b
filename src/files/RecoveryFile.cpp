// Layout: the 16-byte mark "RYTMORA RECOVERY", a 32-bit version, the 32-bit length of the body,
// the body, and the body's 32-bit FNV-1a checksum. Numbers are little-endian; strings are a
// 32-bit length and UTF-8 bytes.
#include "files/RecoveryFile.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "files/BinaryReader.h"
#include "files/BinaryWriter.h"
#include "files/GrooveText.h"
#include "files/SongFile.h"
#include "files/ValueChecks.h"

namespace ry {

namespace {

// The 16 bytes that open every copy; decode compares them before it reads anything else.
constexpr std::string_view kMark = "RYTMORA RECOVERY";
// A file that carries any other version is refused outright, and the message gives the number it
// carries.
constexpr std::int32_t kVersion = 1;
// Mark, version and body length make 24 bytes before the body; the checksum's 4 bytes follow the
// body.
constexpr std::size_t kHeaderSize = 16 + 4 + 4;
// Longer strings than this are not the program's own.
constexpr std::int32_t kLongestString = 1 << 20;
// The most pattern list entries a copy may claim, 65536; a larger count is refused before any
// entry is read.
constexpr std::int32_t kMostSongEntries = 1 << 16;

// 32-bit FNV-1a: start from the offset basis, then for each byte xor it in and multiply by the FNV
// prime, wrapping modulo 2^32. Only the body is summed, never the header.
std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

// The length is a signed 32-bit count of bytes, not characters; BodyReader::str reads it back and
// checks it.
void writeString(BinaryWriter& w, const std::string& s) {
  w.writeInt32(static_cast<std::int32_t>(s.size()));
  w.writeBytes(s);
}

// The field order here is the file's layout and must stay the same as readChannel's.
void writeChannel(BinaryWriter& w, const Channel& ch) {
  writeString(w, ch.soundPath);
  w.writeInt16(ch.active);
  w.writeInt16(ch.reserved);
  w.writeInt16s(ch.stepX);
  w.writeInt16s(ch.stepOn);
  writeString(w, ch.wavesPath);
  w.writeInt16(ch.soundIndex);
}

// This must match readSlot field for field; arrays are written without a count, so their sizes
// come only from PatternSlot's types.
void writeSlot(BinaryWriter& w, const PatternSlot& s) {
  w.writeInt16s(s.soundIndex);
  w.writeInt32s(s.volume);
  w.writeInt32s(s.pan);
  w.writeInt32s(s.pitch);
  w.writeInt16s(s.stepOn);
  w.writeInt16s(s.stepX);
  w.writeInt16(s.stored);
  w.writeInt16s(s.checked);
  w.writeInt32(s.tempoSlider);
  writeString(w, s.sourceFile);
  writeString(w, s.wavesPath);
  writeString(w, s.name);
}

// Reads the body; any fault is kept in `error` and later reads go on harmlessly.
class BodyReader {
 public:
  explicit BodyReader(std::span<const std::uint8_t> bytes) : r_(bytes) {}

  std::int16_t i16() { return r_.readInt16(); }
  std::int32_t i32() { return r_.readInt32(); }
  // Any nonzero value reads as true; the encoder writes its flags as 1 or 0.
  bool flag() { return r_.readInt16() != 0; }
  std::string str(std::string_view what) {
    const std::int32_t n = r_.readInt32();
    // The length is checked against the bytes left before reading, so a count past the end is
    // refused without a read; e.g. n = 10 with 4 bytes left fails and names the field given in
    // `what`.
    if (n < 0 || n > kLongestString || static_cast<std::size_t>(n) > r_.remaining()) {
      fail(badLength(what, n));
      return {};
    }
    return r_.readBytes(static_cast<std::size_t>(n));
  }
  template <class T, std::size_t N>
  void array(std::array<T, N>& out) {
    // The element size picks the 16- or 32-bit reader, matching writeInt16s and writeInt32s in the
    // writers.
    if constexpr (sizeof(T) == 2) {
      r_.readInt16s(out);
    } else {
      r_.readInt32s(out);
    }
  }
  void fail(const std::string& why) {
    // Only the first fault is kept, so the message names where reading first went wrong rather
    // than a later symptom of it.
    if (error.empty()) error = why;
  }
  void check(const ValueRange& range, std::int32_t v, const std::string& where) {
    // checkRange gives an empty string when v is in range; otherwise its reason is prefixed with
    // the place.
    if (const std::string why = checkRange(range, v); !why.empty()) fail(within(where, why));
  }
  std::size_t remaining() const { return r_.remaining(); }

  std::string error;

 private:
  BinaryReader r_;
};

Channel readChannel(BodyReader& r) {
  Channel ch;
  ch.soundPath = r.str("sound path");
  ch.active = r.i16();
  ch.reserved = r.i16();
  r.array(ch.stepX);
  r.array(ch.stepOn);
  ch.wavesPath = r.str("waves path");
  ch.soundIndex = r.i16();
  return ch;
}

PatternSlot readSlot(BodyReader& r) {
  PatternSlot s;
  r.array(s.soundIndex);
  r.array(s.volume);
  r.array(s.pan);
  r.array(s.pitch);
  r.array(s.stepOn);
  r.array(s.stepX);
  s.stored = r.i16();
  r.array(s.checked);
  s.tempoSlider = r.i32();
  s.sourceFile = r.str("source file");
  s.wavesPath = r.str("waves path");
  s.name = r.str("pattern name");
  return s;
}

// The grooves follow the rest only when there is one, as their text lines (GrooveText): a session
// without a groove writes its copy exactly as before.
void writeGrooves(BinaryWriter& w, const EditorSnapshot& s) {
  // With no per-slot grooves, each slot counts as a default Groove, and every slot is still
  // written, so the section always holds kSlots + 1 grooves.
  const std::array<Groove, kSlots> none{};
  const std::array<Groove, kSlots>& slots = s.slotGrooves ? *s.slotGrooves : none;
  const bool any = !s.groove.plain() || std::any_of(slots.begin(), slots.end(),
                                                    [](const Groove& g) { return !g.plain(); });
  // When every groove is plain, nothing is written at all: the body then ends at the last file
  // name, and decode never calls readGrooves.
  if (!any) return;
  // This string marks the section; readGrooves refuses trailing bytes that do not start with it.
  writeString(w, "groove");
  const auto writeOne = [&w](const Groove& g) {
    const std::vector<std::string> lines = grooveLines(g);
    w.writeInt32(static_cast<std::int32_t>(lines.size()));
    for (const std::string& line : lines) writeString(w, line);
  };
  // The editor's groove comes first, then one groove per slot in slot order; each is a line count
  // followed by that many strings.
  writeOne(s.groove);
  for (const Groove& g : slots) writeOne(g);
}

void readGrooves(BodyReader& r, EditorSnapshot& s) {
  if (r.str("groove mark") != "groove") {
    r.fail("it has bytes its contents do not explain");
    return;
  }
  const auto readOne = [&r](const std::string& where) {
    const std::int32_t n = r.i32();
    std::vector<std::string> lines;
    // A groove may hold at most 4 * kChannels + 1 lines; a larger or negative count is refused
    // before any line is read.
    if (n < 0 || n > 4 * kChannels + 1) {
      r.fail(where + ": " + badLength("groove", n));
      return Groove{};
    }
    // Lines stop being read once a fault is set.
    for (std::int32_t i = 0; i < n && r.error.empty(); ++i) lines.push_back(r.str("groove line"));
    const GrooveParse parsed = parseGrooveLines(lines, 0, lines.size());
    if (!parsed.groove) {
      r.fail(where + ": " + parsed.error);
      return Groove{};
    }
    return *parsed.groove;
  };
  s.groove = readOne("the editor's groove");
  // A fresh array is filled completely and only then put into the snapshot.
  auto slots = std::make_shared<std::array<Groove, kSlots>>();
  for (int i = 0; i < kSlots; ++i)
    (*slots)[i] = readOne("the groove of slot " + std::to_string(i + 1));
  s.slotGrooves = slots;
}

bool isSlotColour(std::uint32_t c) {
  return c == 0xFFFFFF || c == 0x00FFFF;  // white or yellow
}

}  // namespace

std::vector<std::uint8_t> encodeRecoveryFile(const EditorSnapshot& s) {
  BinaryWriter body;
  writeString(body, s.wavesPath);
  body.writeInt32(s.tempo);
  // Every row is written, and decode reads exactly kChannels rows, so the two counts must agree.
  for (const RowSnapshot& row : s.rows) {
    writeChannel(body, row.record);
    body.writeInt32(row.switchValue);
    body.writeInt16(row.switchEnabled ? 1 : 0);
    body.writeInt32(row.soundChoice);
    body.writeInt32(row.volume);
    body.writeInt32(row.pan);
    body.writeInt32(row.pitch);
    body.writeInt32(row.voiceVolume);
    body.writeInt32(row.voicePan);
    body.writeInt32(row.voiceFrequency);
  }
  body.writeInt16(s.playEnabled ? 1 : 0);
  body.writeInt16(s.storeEnabled ? 1 : 0);
  // Without a bank, default slots are written, so the layout keeps its kSlots slot records either
  // way.
  const SlotBankSnapshot empty;
  const SlotBankSnapshot& bank = s.bank ? *s.bank : empty;
  for (int i = 0; i < kSlots; ++i) {
    writeSlot(body, bank.records[i]);
    body.writeInt32(static_cast<std::int32_t>(bank.buttonColour[i]));
    body.writeInt16(bank.buttonEnabled[i] ? 1 : 0);
  }
  body.writeInt32(s.currentSlot);
  writeString(body, s.currentSlotCaption);
  writeString(body, s.currentSlotLabel);
  writeString(body, s.patternName);
  body.writeInt16(s.patternNameEnabled ? 1 : 0);
  static const std::vector<std::string> kNoEntries;
  // Without a song list, a count of zero is written.
  const std::vector<std::string>& entries = s.songEntries ? *s.songEntries : kNoEntries;
  body.writeInt32(static_cast<std::int32_t>(entries.size()));
  for (const auto& entry : entries) writeString(body, entry);
  body.writeInt32(s.songIndex);
  body.writeInt32(s.playMode);
  body.writeInt16s(s.padMap);
  writeString(body, s.fileLabel);
  writeString(body, s.lastFileName);
  writeGrooves(body, s);

  // The body is built first, so that its length and checksum can be written around it.
  const std::vector<std::uint8_t> payload = body.take();
  BinaryWriter file;
  file.writeBytes(kMark);
  file.writeInt32(kVersion);
  file.writeInt32(static_cast<std::int32_t>(payload.size()));
  file.writeBytes({reinterpret_cast<const char*>(payload.data()), payload.size()});
  // The checksum is stored as the int32 bit pattern; decode casts it back to unsigned before
  // comparing.
  file.writeInt32(static_cast<std::int32_t>(checksum(payload)));
  return file.take();
}

Parsed<EditorSnapshot> decodeRecoveryFile(std::span<const std::uint8_t> bytes) {
  Parsed<EditorSnapshot> out;
  BinaryReader head(bytes);
  // Fewer bytes than the header plus the checksum cannot be a copy; the mark is compared only once
  // that many bytes are known to be there.
  if (bytes.size() < kHeaderSize + 4 || head.readBytes(kMark.size()) != kMark) {
    out.error = "it is not a recovery copy of this program";
    return out;
  }
  if (const std::int32_t version = head.readInt32(); version != kVersion) {
    out.error =
        "it was written in a form this version does not know (" + std::to_string(version) + ")";
    return out;
  }
  const std::int32_t length = head.readInt32();
  // The length must account for every byte exactly: a 100-byte body gives a 128-byte file (24 +
  // 100 + 4), and a shorter or longer file is refused.
  if (length < 0 || static_cast<std::size_t>(length) + kHeaderSize + 4 != bytes.size()) {
    out.error = "it is cut short or has bytes added";
    return out;
  }
  const auto payload = bytes.subspan(kHeaderSize, static_cast<std::size_t>(length));
  // The 4 bytes after the body are the stored checksum.
  BinaryReader tail(bytes.subspan(kHeaderSize + payload.size()));
  if (static_cast<std::uint32_t>(tail.readInt32()) != checksum(payload)) {
    out.error = "it is damaged (its checksum does not match)";
    return out;
  }

  // From here on, faults go into r.error while reading goes on, and any fault drops the whole
  // result at the end.
  BodyReader r(payload);
  EditorSnapshot s;
  s.wavesPath = r.str("waves path");
  s.tempo = r.i32();
  r.check(kTempoRange, s.tempo, "the editor");
  // Each row's values are all read before its checks run, so the layout is consumed the same way
  // whether or not a value is bad.
  for (int c = 0; c < kChannels; ++c) {
    RowSnapshot& row = s.rows[c];
    const std::string where = "channel " + std::to_string(c + 1);
    row.record = readChannel(r);
    row.switchValue = r.i32();
    row.switchEnabled = r.flag();
    row.soundChoice = r.i32();
    row.volume = r.i32();
    row.pan = r.i32();
    row.pitch = r.i32();
    row.voiceVolume = r.i32();
    row.voicePan = r.i32();
    row.voiceFrequency = r.i32();
    if (row.switchValue != 0 && row.switchValue != 1) r.fail(where + ": the switch is not 0 or 1");
    r.check(kSlotSoundIndexRange, row.record.soundIndex, where);
    r.check(kSlotSoundIndexRange, row.soundChoice, where);
    r.check(kVolumeRange, row.volume, where);
    r.check(kPanRange, row.pan, where);
    r.check(kPitchRange, row.pitch, where);
  }
  s.playEnabled = r.flag();
  s.storeEnabled = r.flag();
  auto bank = std::make_shared<SlotBankSnapshot>();
  for (int i = 0; i < kSlots; ++i) {
    bank->records[i] = readSlot(r);
    bank->buttonColour[i] = static_cast<std::uint32_t>(r.i32());
    bank->buttonEnabled[i] = r.flag();
    if (!isSlotColour(bank->buttonColour[i])) {
      r.fail("slot " + std::to_string(i + 1) + ": its button is neither white nor yellow");
    }
    // As the song reader checks them: a slot a song file could not hold would be saved into
    // one that Open Song refuses.
    r.fail(within("slot " + std::to_string(i + 1), checkSlot(bank->records[i])));
  }
  s.bank = bank;
  s.currentSlot = r.i32();
  // The slot is stored counting from 0; the message counts from 1.
  if (s.currentSlot < 0 || s.currentSlot >= kSlots) r.fail("the current slot is not 1..16");
  s.currentSlotCaption = r.str("slot caption");
  s.currentSlotLabel = r.str("slot label");
  s.patternName = r.str("pattern name");
  s.patternNameEnabled = r.flag();
  const std::int32_t count = r.i32();
  auto entries = std::make_shared<std::vector<std::string>>();
  if (count < 0 || count > kMostSongEntries) {
    r.fail(badLength("pattern list", count));
  } else {
    // Entries stop being read once a fault is set.
    for (std::int32_t i = 0; i < count && r.error.empty(); ++i) {
      entries->push_back(r.str("pattern list entry"));
    }
  }
  // An empty list passes; otherwise only the first entry is checked for naming a slot.
  if (!entries->empty() && !namesSlot(entries->front())) {
    r.fail("the first pattern list entry does not start with a slot number 000..015");
  }
  s.songEntries = entries;
  s.songIndex = r.i32();
  // -1 passes, as does each index into the list, so with an empty list only -1 does.
  if (s.songIndex < -1 || s.songIndex >= static_cast<std::int32_t>(entries->size())) {
    r.fail("the selected pattern list entry is not in the list");
  }
  s.playMode = r.i32();
  if (s.playMode != 0 && s.playMode != 1) r.fail("the play mode is neither pattern nor song");
  r.array(s.padMap);
  for (int p = 0; p < kPadMapSize; ++p) {
    r.check(kSoundIndexRange, s.padMap[p], "pad " + std::to_string(p + 1));
  }
  s.fileLabel = r.str("file name");
  s.lastFileName = r.str("file name");
  // Bytes left after the file names can only be the groove section; with none, the editor's and
  // the slots' grooves keep their defaults.
  if (r.error.empty() && r.remaining() != 0) readGrooves(r, s);
  // Nothing may remain after the groove section.
  if (r.error.empty() && r.remaining() != 0) r.fail("it has bytes its contents do not explain");
  // Any fault discards the whole snapshot, and `out` carries only the first reason.
  if (!r.error.empty()) {
    out.error = r.error;
    return out;
  }
  out.value = std::move(s);
  return out;
}

}  // namespace ry
