// Pattern files (.drm): the editor's eight channels with their steps and sliders, the tempo
// and the pad map. This is the byte layer only: bytes to values and back, with the checks
// that keep a damaged or foreign file out of the editor.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/Parsed.h"
#include "sequencer/Channel.h"

namespace ry {

inline constexpr int kPadMapEntries = 21;

// One channel row: its record and the row's volume, pan and pitch sliders.
struct PatternChannel {
  Channel record;
  std::int32_t volume = 0, pan = 0, pitch = 7500;

  bool operator==(const PatternChannel&) const = default;
};

struct PatternFileData {
  std::string wavesPath;  // UTF-8 in memory
  std::int16_t tempo = 250;
  std::array<PatternChannel, kChannels> channels;
  std::array<std::int16_t, kPadMapEntries> padMap{};

  bool operator==(const PatternFileData&) const = default;
};

// Strings go to the file as Windows-1252 (see Cp1252.h). Values are written as held,
// unchecked.
std::vector<std::uint8_t> encodePatternFile(const PatternFileData& data);

// A file cut short reads as if zeros followed it, and bytes after the content are ignored.
// The result has no value, and says why, when the file is empty, a length is negative or
// (for the waves path) runs past the end of the file, or a value lies outside the range its
// control takes. Channels and pad map entries are counted from 1 in messages.
Parsed<PatternFileData> decodePatternFile(std::span<const std::uint8_t> bytes);

}  // namespace ry
