// Song file layout: tempo, the tag "LIST", last entry index k, k + 1 entries of 18 bytes,
// then 16 slot records (numeric members, then three counted strings).
#include "files/SongFile.h"

#include <algorithm>
#include <utility>

#include "files/BinaryReader.h"
#include "files/BinaryWriter.h"
#include "files/Cp1252.h"
#include "files/ValueChecks.h"

namespace ry {

namespace {

constexpr std::string_view kTag = "LIST";
constexpr std::size_t kMaxEntries = 32768;  // k is 16-bit

// "A 1".."A 8" for slots 0..7, "B 1".."B 8" for 8..15: what the slot's button shows.
std::string slotName(int s) {
  return std::string("slot ") + (s < 8 ? 'A' : 'B') + ' ' + std::to_string(s % 8 + 1);
}

void writeSlot(BinaryWriter& w, const PatternSlot& slot) {
  w.writeInt16s(slot.soundIndex);
  w.writeInt32s(slot.volume);
  w.writeInt32s(slot.pan);
  w.writeInt32s(slot.pitch);
  w.writeInt16s(slot.stepOn);
  w.writeInt16s(slot.stepX);
  w.writeInt16(slot.stored);
  w.writeInt16s(slot.checked);
  w.writeInt32(slot.tempoSlider);
  w.writeCountedString(utf8ToCp1252(slot.sourceFile));
  w.writeCountedString(utf8ToCp1252(slot.wavesPath));
  w.writeCountedString(utf8ToCp1252(slot.name));
}

// Reads one slot record; returns a message when a string length is negative.
std::string readSlot(BinaryReader& r, PatternSlot& slot) {
  r.readInt16s(slot.soundIndex);
  r.readInt32s(slot.volume);
  r.readInt32s(slot.pan);
  r.readInt32s(slot.pitch);
  r.readInt16s(slot.stepOn);
  r.readInt16s(slot.stepX);
  slot.stored = r.readInt16();
  r.readInt16s(slot.checked);
  slot.tempoSlider = r.readInt32();
  for (auto [what, field] :
       {std::pair{"source file", &slot.sourceFile}, std::pair{"waves path", &slot.wavesPath},
        std::pair{"name", &slot.name}}) {
    const CountedString s = r.readCountedString();
    if (s.length < 0) return badLength(what, s.length);
    *field = cp1252ToUtf8(s.bytes);
  }
  return {};
}

}  // namespace

// Only a slot holding a pattern reaches the controls; an empty one keeps zeros. The stored
// flag and the check boxes hold only what the program writes, in every slot: any other value
// would count as stored here and empty there, or tick a box half.
std::string checkSlot(const PatternSlot& slot) {
  if (slot.stored != kTrue && slot.stored != kFalse)
    return "the stored flag " + std::to_string(slot.stored) + " is neither -1 nor 0";
  for (int c = 0; c < kChannels; ++c) {
    std::string error =
        within("channel " + std::to_string(c + 1), checkRange(kCheckedRange, slot.checked[c]));
    if (!error.empty()) return error;
  }
  if (slot.stored != kTrue) return {};
  std::string error = checkRange(kTempoRange, slot.tempoSlider);
  if (!error.empty()) return error;
  for (int c = 0; c < kChannels; ++c) {
    for (const auto& [range, value] :
         {std::pair{kSlotSoundIndexRange, std::int32_t{slot.soundIndex[c]}},
          std::pair{kVolumeRange, slot.volume[c]}, std::pair{kPanRange, slot.pan[c]},
          std::pair{kPitchRange, slot.pitch[c]}}) {
      error = within("channel " + std::to_string(c + 1), checkRange(range, value));
      if (!error.empty()) return error;
    }
  }
  return {};
}

// The entry's first three characters must be a slot number, since selecting the entry
// recalls that slot.
bool namesSlot(std::string_view entry) {
  if (entry.size() < 3) return false;
  int number = 0;
  for (const char c : entry.substr(0, 3)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number < kSlots;
}

namespace {

// The tempo and the first entry, which selecting Song mode recalls.
std::string checkHead(const SongFileData& data) {
  std::string error = checkRange(kTempoRange, data.tempo);
  if (!error.empty()) return error;
  if (!data.entries.empty() && !namesSlot(data.entries.front()))
    return "the first song list entry does not start with a slot number 000..015";
  return {};
}

std::string checkSlots(const SongFileData& data) {
  for (int s = 0; s < kSlots; ++s) {
    std::string error = within(slotName(s), checkSlot(data.slots[s]));
    if (!error.empty()) return error;
  }
  return {};
}

std::string badListCount(std::size_t claimed, std::size_t room) {
  return "the song list claims " + std::to_string(claimed) +
         " entries, but the file has room for " + std::to_string(room);
}

Parsed<SongFileData> rejected(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

std::vector<std::uint8_t> encodeSongFile(const SongFileData& data) {
  BinaryWriter w;
  w.writeInt16(data.tempo);
  w.writeBytes(kTag);
  const std::size_t count = std::min(data.entries.size(), kMaxEntries);
  w.writeInt16(static_cast<std::int16_t>(static_cast<int>(count) - 1));
  for (std::size_t i = 0; i < count; ++i) {
    std::string field = utf8ToCp1252(data.entries[i]);
    field.resize(kSongEntryWidth, ' ');
    w.writeBytes(field);
  }
  for (const PatternSlot& slot : data.slots) writeSlot(w, slot);
  return w.take();
}

Parsed<SongFileData> decodeSongFile(std::span<const std::uint8_t> bytes) {
  // Read on, an empty file would give a song with nothing in it, and loading that would wipe
  // the song list and every slot: a file that holds nothing is no song.
  if (bytes.empty()) return rejected("the file is empty");
  SongFileData data;
  BinaryReader r(bytes);
  data.tempo = r.readInt16();
  r.readBytes(kTag.size());  // a file of another kind is read all the same
  const std::int16_t k = r.readInt16();
  const std::size_t room = r.remaining() / kSongEntryWidth;  // whole entries the file holds
  // The head is checked before the rest of the list is read: a foreign file may well
  // claim 32768 entries, and its first one then rarely names a slot.
  if (k >= 0) data.entries.push_back(cp1252ToUtf8(r.readBytes(kSongEntryWidth)));
  std::string error = checkHead(data);
  if (!error.empty()) return rejected(std::move(error));
  // Every entry the count claims must lie whole in the file; the slot records after them may
  // be cut short, but a count the file cannot hold is damage, not a short file.
  const std::size_t claimed = static_cast<std::size_t>(std::max<int>(k, -1) + 1);
  if (claimed > room) return rejected(badListCount(claimed, room));
  data.entries.reserve(static_cast<std::size_t>(std::max<int>(k, 0)) + 1);
  for (int i = 1; i <= k; ++i) data.entries.push_back(cp1252ToUtf8(r.readBytes(kSongEntryWidth)));
  for (int s = 0; s < kSlots; ++s) {
    error = within(slotName(s), readSlot(r, data.slots[s]));
    if (!error.empty()) return rejected(std::move(error));
  }
  error = checkSlots(data);
  if (!error.empty()) return rejected(std::move(error));
  return {std::move(data), {}};
}

int songEntrySlot(std::string_view entry) {
  if (entry.size() < 3) return -1;
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const char ch = entry[static_cast<std::size_t>(i)];
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
  }
  return n < kSlots ? n : -1;
}

}  // namespace ry
