// Names for assistive tools.
#include "app/window/AccessibleNames.h"

#include "app/window/Edit.h"

namespace ry {

// Builds the name from the channel's chooser text, the step's on flag and the editor groove's
// accent and probability for that cell. Only a stepOn value of exactly 1 reads "on". For example,
// c=1, s=4 with an empty chooser, stepOn 1, accent 2 and probability 75 gives "Channel 2, no
// sound, step 5 of …, on, soft, chance 75%".
std::string stepCellName(const Edit& e, int c, int s) {
  const std::string sound = e.soundChooser[c].selectedText();
  std::string name = "Channel " + std::to_string(c + 1) + ", " +
                     (sound.empty() ? "no sound" : sound) + ", step " + std::to_string(s + 1) +
                     " of " + std::to_string(kSteps) + ", " +
                     (e.channels[c].stepOn[s] == 1 ? "on" : "off");
  const ChannelGroove& g = e.editorGroove.channels[static_cast<std::size_t>(c)];
  // Indexed by the accent level itself. Entry 0 is never read because only levels 1 to
  // kAccentLevels pass the test below.
  static constexpr const char* kLevelNames[kAccentLevels + 1] = {"", "ghost", "soft", "medium",
                                                                 "accent"};
  if (const int level = g.accent[static_cast<std::size_t>(s)]; level > 0 && level <= kAccentLevels)
    name += std::string(", ") + kLevelNames[level];
  // A probability of 100 or more adds nothing, so a step that always plays keeps the short name.
  if (const int chance = g.probability[static_cast<std::size_t>(s)]; chance < 100)
    name += ", chance " + std::to_string(chance) + "%";
  return name;
}

// Rebuilds these names from the current chooser texts, slot records, current slot and pad
// captions. Every call overwrites the names, so running it again after a change cannot leave stale
// text behind.
void nameControls(Edit& e) {
  for (int c = 0; c < kChannels; ++c) {
    const std::string channel = "Channel " + std::to_string(c + 1);
    const std::string sound = e.soundChooser[c].selectedText();
    e.channelSwitch[c].setAccessibleName(channel + " on, " + (sound.empty() ? "no sound" : sound));
    e.resetButton[c].setAccessibleName("Reset " + channel + " volume, pan and pitch");
  }
  for (int s = 0; s < kSlots; ++s) {
    const PatternSlot& slot = e.patternSlots[static_cast<std::size_t>(s)];
    std::string name =
        "Slot " + e.slotButton[s].caption() + (slot.stored == kTrue ? ", stored" : ", empty");
    // An empty slot never shows a name, even when its record still holds one.
    if (slot.stored == kTrue && !slot.name.empty()) name += ", " + slot.name;
    if (s == e.currentSlot) name += ", current";
    e.slotButton[s].setAccessibleName(name);
  }
  for (int p = 0; p < kPads; ++p) {
    e.padButton[p].setAccessibleName(e.padButton[p].caption() + ", " + e.padLabel[p].caption());
    // The label may show its name cut short; the whole name is in its tooltip.
    e.padLabel[p].setToolTip(e.padLabel[p].caption());
  }
}

std::string stepGridName() {
  return "Step grid: arrows move, Enter sets or clears a step";
}

}  // namespace ry
