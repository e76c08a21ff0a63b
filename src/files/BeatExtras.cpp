// The extras file beside a pattern or song: a checked, line-based text format.
#include "files/BeatExtras.h"

#include <algorithm>

namespace ry {

namespace {
// The first line must equal this exactly, after any trailing carriage return is dropped; any other
// first line refuses the whole file.
constexpr std::string_view kHeader = "Rytmora beat extras 1";

// One to 32 characters, each a lower-case ASCII letter, a digit or '-': "groove-2" passes, while
// "Groove" and "" fail.
bool validName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Only a first '[' or '\' needs the escape: "[kit]" is written as "\[kit]" and "\x" as "\\x", and
// the reader takes off exactly one backslash. An empty line is written as it is.
bool needsEscape(std::string_view line) {
  return !line.empty() && (line.front() == '[' || line.front() == '\\');
}

Parsed<BeatExtras> refuse(std::string why) {
  return {std::nullopt, std::move(why)};
}
}  // namespace

// Returns the first section with this name. Decoding refuses repeated names, so a decoded file
// holds at most one.
const ExtrasSection* BeatExtras::find(std::string_view name) const {
  for (const ExtrasSection& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

// A replaced section keeps its position, so encoding keeps the order the sections were first added
// in.
void BeatExtras::put(ExtrasSection section) {
  for (ExtrasSection& s : sections) {
    if (s.name == section.name) {
      s = std::move(section);
      return;
    }
  }
  sections.push_back(std::move(section));
}

std::string extrasPathFor(const std::string& beatPath) {
  return beatPath + ".rytmora";
}

// Every line, the last one included, ends in '\n', so a decoded file carries no empty line at its
// end.
std::string encodeBeatExtras(const BeatExtras& extras) {
  std::string text(kHeader);
  text += '\n';
  for (const ExtrasSection& s : extras.sections) {
    text += '[' + s.name + "]\n";
    for (const std::string& line : s.lines) {
      if (needsEscape(line)) text += '\\';
      text += line;
      text += '\n';
    }
  }
  return text;
}

Parsed<BeatExtras> decodeBeatExtras(std::string_view text) {
  // Both checks run on the whole text before any line is looked at.
  if (text.size() > kMaxExtrasBytes) return refuse("the file is larger than any extras file");
  if (text.find('\0') != std::string_view::npos) return refuse("the file is not text");
  BeatExtras extras;
  ExtrasSection* current = nullptr;
  std::size_t lineNumber = 0;
  std::size_t at = 0;
  // A last line without '\n' is still read. Text ending in '\n' stops here, because `at` then
  // equals the size, so no empty line is added.
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    // Accepts CRLF line ends. The length limit below is checked after the '\r' is gone.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(lineNumber);
    if (line.size() > kMaxExtrasLine) return refuse(where + " is too long");
    if (lineNumber == 1) {
      if (line != kHeader)
        return refuse("the file does not begin with \"" + std::string(kHeader) + "\"");
      continue;
    }
    if (!line.empty() && line.front() == '[') {
      // A lone "[" fails here, because its last character is '['. This keeps the substr below from
      // being given a negative length, and "[]" fails as an empty name.
      if (line.back() != ']') return refuse(where + " is not a section name in brackets");
      const std::string_view name = line.substr(1, line.size() - 2);
      if (!validName(name)) return refuse(where + " names no valid section");
      if (extras.find(name)) return refuse("the section [" + std::string(name) + "] comes twice");
      extras.sections.push_back({std::string(name), {}});
      // The pointer into `sections` is taken again after every push_back, so a reallocation never
      // leaves it dangling. Plain lines only grow `current->lines`.
      current = &extras.sections.back();
      continue;
    }
    if (!current) {
      // Blank lines between the header and the first section are skipped. Any other line there
      // refuses the file.
      if (line.empty()) continue;
      return refuse(where + " lies outside any section");
    }
    if (!line.empty() && line.front() == '\\') line.remove_prefix(1);
    current->lines.emplace_back(line);
  }
  if (lineNumber == 0) return refuse("the file is empty");
  return {std::move(extras), {}};
}

}  // namespace ry
