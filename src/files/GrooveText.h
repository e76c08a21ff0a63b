// A groove as lines of text, as it travels beside pattern and song files and in the recovery copy.
// A line names one thing of one channel, so a groove with little set writes little:
//   seed 1234
//   swing 3 50 8ths
//   humanize 3 10 20
//   accents 3 40204020402040204020402040204020
//   chances 3 100 100 50 ...   (32 percentages)
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sequencer/Groove.h"

namespace ry {

inline constexpr int kGrooveSlots = 16;  // the pattern slots

// No lines for a groove at its defaults.
std::vector<std::string> grooveLines(const Groove& groove);

struct GrooveParse {
  std::optional<Groove> groove;
  std::string error;  // the line and what is wrong with it
};
// Reads lines [first, last) into one groove, every value checked.
GrooveParse parseGrooveLines(const std::vector<std::string>& lines, std::size_t first,
                             std::size_t last);

// The grooves of a song's slots: "slot N" (1..16) before each stored slot's groove lines. Checked
// whole: on any fault no groove is given and the error names the line.
struct SongGrooveParse {
  std::optional<std::array<Groove, kGrooveSlots>> grooves;
  std::string error;
};
SongGrooveParse parseSongGrooveLines(const std::vector<std::string>& lines);

// What the user is told when the groove beside a pattern, or the grooves beside a song, cannot be
// read from `extrasPath`: the file opens without them.
std::string patternGrooveDamagedMessage(const std::string& extrasPath, const std::string& error);
std::string songGroovesDamagedMessage(const std::string& extrasPath, const std::string& error);

// The words of a line, and a whole number from a word within lo..hi.
std::vector<std::string> grooveWords(const std::string& line);
bool readGrooveNumber(std::string_view word, int lo, int hi, int& out);

}  // namespace ry
