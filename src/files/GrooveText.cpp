// The groove's lines: written only for what differs from the defaults, read with every value
// checked against the range the Groove window allows.
#include "files/GrooveText.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace ry {

namespace {
std::string unitText(SwingUnit unit) {
  // Every unit other than quarters is written as "8ths", the unit grooveLines treats as the
  // default.
  return unit == SwingUnit::kQuarters ? "4ths" : "8ths";
}

}  // namespace

bool readGrooveNumber(std::string_view word, int lo, int hi, int& out) {
  int v = 0;
  // from_chars takes no leading spaces or plus sign, and the end check rejects trailing
  // characters, so "12a" and "+5" fail; on failure `out` keeps its value.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

std::vector<std::string> grooveWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> grooveLines(const Groove& g) {
  std::vector<std::string> lines;
  // A plain groove writes no lines at all, not even its seed.
  if (g.plain()) return lines;
  lines.push_back("seed " + std::to_string(g.seed));
  for (int c = 0; c < kChannels; ++c) {
    const ChannelGroove& ch = g.channels[c];
    const std::string n = std::to_string(c + 1);
    // Swing 0 on quarters is still written, as "swing 1 0 4ths", because the unit alone differs
    // from the default.
    if (ch.swing != 0 || ch.swingUnit != SwingUnit::kEighths)
      lines.push_back("swing " + n + " " + std::to_string(ch.swing) + " " + unitText(ch.swingUnit));
    if (ch.humanizeMs != 0 || ch.humanizeVelocity != 0)
      lines.push_back("humanize " + n + " " + std::to_string(ch.humanizeMs) + " " +
                      std::to_string(ch.humanizeVelocity));
    if (ch.accent != ChannelGroove{}.accent) {
      std::string digits;
      // One digit per accent entry, the level added to '0'.
      for (std::uint8_t a : ch.accent) digits += static_cast<char>('0' + a);
      lines.push_back("accents " + n + " " + digits);
    }
    if (ch.probability != ChannelGroove{}.probability) {
      std::string line = "chances " + n;
      for (std::uint8_t p : ch.probability) line += " " + std::to_string(p);
      lines.push_back(line);
    }
  }
  return lines;
}

GrooveParse parseGrooveLines(const std::vector<std::string>& lines, std::size_t first,
                             std::size_t last) {
  // Starts from the defaults, so a field with no line keeps its default, and a later line for the
  // same field replaces an earlier one.
  Groove g;
  for (std::size_t i = first; i < last; ++i) {
    const std::vector<std::string> w = grooveWords(lines[i]);
    const auto fault = [&](const std::string& what) {
      // The first faulty line ends the parse: no groove is returned, and the error quotes that
      // line as read.
      return GrooveParse{std::nullopt, "line \"" + lines[i] + "\": " + what};
    };
    if (w.empty()) continue;
    if (w[0] == "seed") {
      std::uint32_t seed = 0;
      if (w.size() != 2) return fault("a seed is one number");
      // Parsed into a 32-bit unsigned value, so from_chars reports anything above 4294967295 as
      // out of range, and that is refused.
      const auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), seed);
      if (ec != std::errc() || end != w[1].data() + w[1].size())
        return fault("the seed is not a number from 0 to 4294967295");
      g.seed = seed;
      continue;
    }
    int c = 0;
    // The channel is checked before the keyword, so "foo" alone reports a missing channel while
    // "foo 3" reports an unknown line.
    if (w.size() < 2 || !readGrooveNumber(w[1], 1, kChannels, c)) return fault("no channel 1 to 8");
    ChannelGroove& ch = g.channels[static_cast<std::size_t>(c - 1)];
    if (w[0] == "swing") {
      int swing = 0;
      if (w.size() != 4 || !readGrooveNumber(w[2], 0, kMaxSwing, swing))
        return fault("swing is 0 to " + std::to_string(kMaxSwing) + " percent");
      if (w[3] != "8ths" && w[3] != "4ths") return fault("swing is on 8ths or 4ths");
      ch.swing = static_cast<std::uint8_t>(swing);
      ch.swingUnit = w[3] == "4ths" ? SwingUnit::kQuarters : SwingUnit::kEighths;
    } else if (w[0] == "humanize") {
      int ms = 0, pct = 0;
      if (w.size() != 4 || !readGrooveNumber(w[2], 0, kMaxHumanizeMs, ms) ||
          !readGrooveNumber(w[3], 0, kMaxHumanizeVelocity, pct))
        return fault("humanize is 0 to " + std::to_string(kMaxHumanizeMs) + " ms and 0 to " +
                     std::to_string(kMaxHumanizeVelocity) + " percent");
      ch.humanizeMs = static_cast<std::uint8_t>(ms);
      ch.humanizeVelocity = static_cast<std::uint8_t>(pct);
    } else if (w[0] == "accents") {
      if (w.size() != 3 || w[2].size() != static_cast<std::size_t>(kSteps) ||
          !std::all_of(w[2].begin(), w[2].end(),
                       [](char d) { return d >= '0' && d <= '0' + kAccentLevels; }))
        return fault("accents are 32 digits from 0 to " + std::to_string(kAccentLevels));
      for (int j = 0; j < kSteps; ++j)
        ch.accent[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(w[2][j] - '0');
    } else if (w[0] == "chances") {
      // The word count is checked first, so a line with too few or too many chances is refused
      // before any number is read.
      if (w.size() != 2 + static_cast<std::size_t>(kSteps)) return fault("chances are 32 numbers");
      for (int j = 0; j < kSteps; ++j) {
        int p = 0;
        if (!readGrooveNumber(w[2 + static_cast<std::size_t>(j)], 0, 100, p))
          return fault("a chance is 0 to 100 percent");
        ch.probability[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(p);
      }
    } else {
      return fault("unknown");
    }
  }
  return {g, {}};
}

SongGrooveParse parseSongGrooveLines(const std::vector<std::string>& lines) {
  SongGrooveParse out;
  // Slots the text does not name keep a default groove; an empty list of lines gives sixteen
  // default grooves, not an error.
  std::array<Groove, kGrooveSlots> grooves{};
  std::array<bool, kGrooveSlots> seen{};
  for (std::size_t i = 0; i < lines.size();) {
    const std::vector<std::string> w = grooveWords(lines[i]);
    int s = 0;
    // The first line, and each line after a slot's block, must be exactly "slot N"; a blank line
    // there fails too.
    if (w.size() != 2 || w[0] != "slot" || !readGrooveNumber(w[1], 1, kGrooveSlots, s)) {
      out.error = "line \"" + lines[i] + "\": a slot 1 to 16 was expected";
      return out;
    }
    // seen marks each slot number already taken, so a second "slot 3" fails at its own header.
    if (seen[static_cast<std::size_t>(s - 1)]) {
      out.error = "line \"" + lines[i] + "\": slot " + std::to_string(s) + " comes twice";
      return out;
    }
    seen[static_cast<std::size_t>(s - 1)] = true;
    std::size_t end = i + 1;
    while (end < lines.size() && !lines[end].starts_with("slot")) ++end;
    // Lines are read as [i + 1, end), leaving out the header; a header followed at once by another
    // gives that slot a default groove.
    GrooveParse parsed = parseGrooveLines(lines, i + 1, end);
    if (!parsed.groove) {
      out.error = parsed.error;
      return out;
    }
    grooves[static_cast<std::size_t>(s - 1)] = *parsed.groove;
    i = end;
  }
  // grooves is set only here, after every block has parsed, so a fault anywhere yields no groove
  // for any slot.
  out.grooves = grooves;
  return out;
}

std::string patternGrooveDamagedMessage(const std::string& extrasPath, const std::string& error) {
  // The parse error carries no closing period, so one is added after it on its own line.
  return "The groove in \"" + extrasPath + "\" is damaged; the pattern opens without it.\n" +
         error + ".";
}

std::string songGroovesDamagedMessage(const std::string& extrasPath, const std::string& error) {
  return "The grooves in \"" + extrasPath + "\" are damaged; the song opens without them.\n" +
         error + ".";
}

}  // namespace ry
