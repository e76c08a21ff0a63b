// Names for assistive tools.
#include "app/AccessibleNames.h"

#include "app/Edit.h"

namespace ry {

std::string stepCellName(const Edit& e, int c, int s) {
  const std::string sound = e.soundChooser[c].selectedText();
  return "Channel " + std::to_string(c + 1) + ", " + (sound.empty() ? "no sound" : sound) +
         ", step " + std::to_string(s + 1) + " of " + std::to_string(kSteps) + ", " +
         (e.channels[c].stepOn[s] == 1 ? "on" : "off");
}

std::string stepGridName() {
  return "Step grid: arrows move, Enter sets or clears a step";
}

}  // namespace ry
