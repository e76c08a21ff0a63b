// Names for assistive tools.
#include "app/AccessibleNames.h"

#include "app/Edit.h"

namespace ry {

// Builds the name from the chooser's shown text, the step's on or off state, and then the groove;
// e.g. c = 1, s = 4 gives "Channel 2, ..., step 5 of ...". The accent is added only when nonzero,
// and the chance only when below 100.
std::string stepCellName(const Edit& e, int c, int s) {
  const std::string sound = e.soundChooser[c].selectedText();
  std::string name = "Channel " + std::to_string(c + 1) + ", " +
                     (sound.empty() ? "no sound" : sound) + ", step " + std::to_string(s + 1) +
                     " of " + std::to_string(kSteps) + ", " +
                     (e.channels[c].stepOn[s] == 1 ? "on" : "off");
  const ChannelGroove& g = e.editorGroove.channels[static_cast<std::size_t>(c)];
  if (const int level = g.accent[static_cast<std::size_t>(s)]; level != 0)
    name += ", accent " + std::to_string(level);
  if (const int chance = g.probability[static_cast<std::size_t>(s)]; chance < 100)
    name += ", chance " + std::to_string(chance) + "%";
  return name;
}

std::string stepGridName() {
  return "Step grid: arrows move, Enter sets or clears a step";
}

}  // namespace ry
