// What travels beside a pattern or song file without changing its layout: the user kit it was
// made with, its groove. "beat.sng" keeps them in "beat.sng.rytmora", a small text file of named
// sections, one per part of the program that has something to add. A file with no extras has no
// such file beside it, so a beat that uses none of them is saved exactly as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/Parsed.h"

namespace ry {

// Extras are a few lines per section; anything near this is not ours.
inline constexpr std::uint64_t kMaxExtrasBytes = std::uint64_t{1} << 20;
inline constexpr std::size_t kMaxExtrasLine = 4096;

// Which kind of file the extras go beside: a pattern's and a song's groove sections differ.
enum class BeatFileKind { kPattern, kSong };

struct ExtrasSection {
  std::string name;  // lower-case letters, digits and '-'
  std::vector<std::string> lines;

  bool operator==(const ExtrasSection&) const = default;
};

struct BeatExtras {
  std::vector<ExtrasSection> sections;

  const ExtrasSection* find(std::string_view name) const;
  // Replaces the section of the same name, or adds it at the end.
  void put(ExtrasSection section);
  bool empty() const { return sections.empty(); }
  bool operator==(const BeatExtras&) const = default;
};

// "song.sng" → "song.sng.rytmora": the pattern and the song of one name keep their own extras.
std::string extrasPathFor(const std::string& beatPath);

// Text with a first line naming the format, then "[name]" before each section's lines. A line
// that would read as a section header (or starts with the escape) is written with a leading
// backslash, which the reader takes off again, so any line survives the round trip.
std::string encodeBeatExtras(const BeatExtras& extras);
Parsed<BeatExtras> decodeBeatExtras(std::string_view text);

}  // namespace ry
