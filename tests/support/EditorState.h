// The whole state of the editor as text, read straight from the window model (not through the
// undo snapshots, which are what is under test): the bytes Save Pattern As and Save Song As
// would write, the pads, every control's value, the dots each row shows and the voices.
// Compared as text, so a failure shows what differs.
#pragma once

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "app/window/Edit.h"
#include "files/PatternFile.h"
#include "files/SongFile.h"
#include "sound/Voice.h"

namespace ry::test {

inline std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The x of every red dot a row shows: a light grey disc over a red one wipes it.
inline std::set<int> visibleDots(const Canvas& row) {
  std::set<int> dots;
  for (const DrawOp& op : row.drawing()) {
    if (op.kind == DrawOp::Clear) dots.clear();
    if (op.kind != DrawOp::Circle) continue;
    if (op.fill == kRed) {
      dots.insert(op.x1);
    } else {
      dots.erase(op.x1);
    }
  }
  return dots;
}

// Everything but the file name label and the last file name, which only opening, saving and
// recalling change: what undo and redo put back.
inline std::string describeEdits(const Edit& e) {
  std::ostringstream out;
  PatternFileData pattern;
  pattern.wavesPath = e.wavesPath;
  pattern.tempo = static_cast<std::int16_t>(e.tempoSlider.value());
  for (int i = 0; i < kChannels; ++i) {
    pattern.channels[i].record = e.channels[i];
    pattern.channels[i].volume = e.volumeSlider[i].value();
    pattern.channels[i].pan = e.panSlider[i].value();
    pattern.channels[i].pitch = e.pitchSlider[i].value();
  }
  std::copy(e.padMap.begin(), e.padMap.end(), pattern.padMap.begin());
  out << "pattern file " << hexOf(encodePatternFile(pattern)) << "\n";
  SongFileData song;
  song.tempo = static_cast<std::int16_t>(e.tempoSlider.value());
  song.entries = e.songList.items();
  song.slots = e.patternSlots;
  out << "song file " << hexOf(encodeSongFile(song)) << "\n";
  out << "bpm " << e.bpmDisplay.caption() << " stepTicks " << e.stepTicks << "\n";
  for (int c = 0; c < kChannels; ++c) {
    out << "row " << c << ": switch " << e.channelSwitch[c].value()
        << (e.channelSwitch[c].enabled() ? " enabled" : " disabled") << ", sound "
        << e.soundChooser[c].listIndex() << " of " << e.soundChooser[c].listCount() << ", sliders "
        << e.volumeSlider[c].value() << " " << e.panSlider[c].value() << " "
        << e.pitchSlider[c].value() << ", dots";
    for (int x : visibleDots(e.gridRow[c])) out << " " << x;
    if (const auto& v = e.channelVoices[c]) {
      out << ", voice " << v->data().size() << " bytes at " << v->volume() << " " << v->pan() << " "
          << v->frequency();
    }
    out << "\n";
  }
  out << "play " << e.playButton.enabled() << " " << e.playButton.caption() << ", store "
      << e.storeButton.enabled() << "\n";
  for (int s = 0; s < kSlots; ++s) {
    out << "slot button " << s << " " << e.slotButton[s].caption() << " colour "
        << e.slotButton[s].backColor() << (e.slotButton[s].enabled() ? " enabled" : " disabled")
        << "\n";
  }
  out << "current slot " << e.currentSlot << " '" << e.currentSlotCaption << "' label '"
      << e.currentSlotLabel.caption() << "'\n";
  out << "name '" << e.patternNameBox.text() << "' "
      << (e.patternNameBox.enabled() ? "enabled" : "disabled") << "\n";
  out << "list selection " << e.songList.listIndex() << ", mode " << e.playModeOption[0].value()
      << e.playModeOption[1].value() << "\n";
  for (int p = 0; p < kPads; ++p) out << "pad " << p << " '" << e.padLabel[p].caption() << "'\n";
  return out.str();
}

inline std::string describeFileName(const Edit& e) {
  return "file label '" + e.fileNameLabel.caption() + "' last '" + e.lastFileName + "'\n";
}

inline std::string describeEditor(const Edit& e) {
  return describeEdits(e) + describeFileName(e);
}

// "" when the two descriptions agree, else their first differing line from each, cut around
// the first differing character.
inline std::string stateDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  while (true) {
    const bool moreLeft = static_cast<bool>(std::getline(left, l));
    const bool moreRight = static_cast<bool>(std::getline(right, r));
    if (!moreLeft && !moreRight) return "";
    if (moreLeft && moreRight && l == r) continue;
    std::size_t at = 0;
    while (at < l.size() && at < r.size() && l[at] == r[at]) ++at;
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "differs at character " + std::to_string(at) + " of\n  got:  " + l.substr(from, 120) +
           "\n  want: " + r.substr(from, 120);
  }
}

}  // namespace ry::test
