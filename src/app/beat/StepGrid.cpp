// Mouse on the grid rows, step dots and the Active rule.
#include "app/beat/StepGrid.h"

#include <cmath>
#include <string>

#include "app/window/Edit.h"

namespace ry {

void StepGrid::mouseDown(int, double x) {
  const double width = e_.stepWidth;
  const double step = std::floor(x / width);
  e_.clickStep = static_cast<std::int16_t>(step);
  // Nearest integer with halves to the even neighbour (the default rounding mode).
  e_.clickX = static_cast<std::int16_t>(std::nearbyint(step * width + width / 2.0));
}

void StepGrid::click(int c) {
  toggleStep(c, e_.clickX, e_.clickStep);
}

void StepGrid::mouseMove(int, double x) {
  const int divisor = static_cast<int>(10 * e_.tx);
  if (divisor <= 0) return;
  e_.stepNumberLabel.setCaption(std::to_string(static_cast<int>(std::floor(x / divisor)) + 1));
}

void StepGrid::toggleStep(int c, std::int16_t x, std::int16_t s) {
  // A press beyond the 32 cells (possible where 10 x tx is not whole) has no step to change.
  if (s < 0 || s >= kSteps) return;
  Channel& ch = e_.channels[c];
  if (ch.stepOn[s] == 1) {
    e_.drawStepDot(c, x, kLightGrey);
    ch.stepOn[s] = 0;
  } else {
    ch.stepOn[s] = 1;
    ch.stepX[s] = x;
    e_.grooves.drawSetStep(c, s);
  }
}

void StepGrid::clearGrid() {
  for (int c = 0; c < kChannels; ++c) {
    e_.drawEmptyRow(c);
    e_.channels[c].stepOn.fill(0);
    e_.channels[c].stepX.fill(0);
  }
}

void StepGrid::updateActive(int c) {
  bool result;
  if (e_.channelSwitch[c].value() == 1 && !e_.channels[c].soundPath.empty()) {
    e_.channels[c].active = kTrue;
    result = true;
  } else {
    e_.channels[c].active = kFalse;
    result = false;
    for (const Channel& ch : e_.channels) result = result || ch.active != 0;
  }
  e_.playButton.setEnabled(result);
  e_.storeButton.setEnabled(result);
  e_.showCommandStates();
}

}  // namespace ry
