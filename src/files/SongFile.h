// Song files (.sng): the tempo, the song list and all sixteen pattern slots. This is the
// byte layer only: bytes to values and back, with the checks that keep a damaged or foreign
// file away from the slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/Parsed.h"
#include "sequencer/PatternSlot.h"

namespace ry {

// Every song list entry takes exactly this many characters in the file.
inline constexpr std::size_t kSongEntryWidth = 18;

struct SongFileData {
  std::int16_t tempo = 250;
  std::vector<std::string>
      entries;  // song list entries (UTF-8 in memory); read back as 18-char fields
  std::array<PatternSlot, kSlots> slots;

  bool operator==(const SongFileData&) const = default;
};

// Strings go to the file as Windows-1252 (see Cp1252.h); each entry is cut or filled with
// spaces to kSongEntryWidth bytes. At most 32768 entries are written (the count is 16-bit).
// Values are written as held, unchecked.
std::vector<std::uint8_t> encodeSongFile(const SongFileData& data);

// A file cut short after its song list reads as if zeros followed it, and bytes after the
// content are ignored; a negative entry count means no entries. The result has no value, and
// says why, when the file is empty, the tempo is out of range, the first entry does not start
// with a slot number 000..015, the file ends before the last entry its count claims, a string
// length is negative, or a slot holding a pattern
// (Stored = -1) has a tempo, sound index, volume, pan or pitch its control cannot take.
// Messages name slots by their button captions ("A 1".."B 8") and count channels from 1.
Parsed<SongFileData> decodeSongFile(std::span<const std::uint8_t> bytes);

// The checks the song reader makes, for other readers of the same values (the recovery copy):
// "" when a slot holds only what a song file may hold, else why not.
std::string checkSlot(const PatternSlot& slot);
// Whether a song list entry starts with a slot number 000..015, as the first one must.
bool namesSlot(std::string_view entry);

// The slot a song list entry names by its first three characters (digits, below 16), or -1 when
// they name none.
int songEntrySlot(std::string_view entry);

}  // namespace ry
