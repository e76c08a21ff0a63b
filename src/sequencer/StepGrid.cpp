// Mouse on the grid rows, step dots and the Active rule.
#include "sequencer/StepGrid.h"

#include <cmath>
#include <string>

#include "app/Edit.h"

namespace ry {

void StepGrid::MouseDown(int, double x) {
  const double width = e_.StepWidth;
  const double step = std::floor(x / width);
  e_.ClickStep = static_cast<std::int16_t>(step);
  // Nearest integer with halves to the even neighbour (the default rounding mode).
  e_.ClickX = static_cast<std::int16_t>(std::nearbyint(step * width + width / 2.0));
}

void StepGrid::Click(int c) {
  ToggleStep(c, e_.ClickX, e_.ClickStep);
}

void StepGrid::MouseMove(int, double x) {
  const int divisor = static_cast<int>(10 * e_.tx);
  if (divisor <= 0) return;
  e_.Label1.setCaption(std::to_string(static_cast<int>(std::floor(x / divisor)) + 1));
}

void StepGrid::ToggleStep(int c, std::int16_t x, std::int16_t s) {
  // A press beyond the 32 cells (possible where 10 x tx is not whole) has no step to change.
  if (s < 0 || s >= kSteps) return;
  Channel& ch = e_.Channels[c];
  if (ch.StepOn[s] == 1) {
    e_.DrawStepDot(c, x, kLightGrey);
    ch.StepOn[s] = 0;
  } else {
    e_.DrawStepDot(c, x, kRed);
    ch.StepOn[s] = 1;
    ch.StepX[s] = x;
  }
}

void StepGrid::ClearGrid() {
  for (int c = 0; c < kChannels; ++c) {
    e_.DrawEmptyGrid(c);
    e_.Channels[c].StepOn.fill(0);
    e_.Channels[c].StepX.fill(0);
  }
}

void StepGrid::UpdateActive(int c) {
  bool result;
  if (e_.Check1[c].value() == 1 && !e_.Channels[c].SoundPath.empty()) {
    e_.Channels[c].Active = kTrue;
    result = true;
  } else {
    e_.Channels[c].Active = kFalse;
    result = false;
    for (const Channel& ch : e_.Channels) result = result || ch.Active != 0;
  }
  e_.PlayCommand.setEnabled(result);
  e_.StoreBut.setEnabled(result);
}

}  // namespace ry
