// The row tools' maps and their application to a row's flags and dot places.
#include "sequencer/StepTools.h"

#include <algorithm>
#include <cmath>

namespace ry {

StepMap fillEveryMap(const std::array<std::int16_t, kSteps>& stepOn, int n, int from) {
  StepMap map = copyMap();
  if (n < 1) return map;
  for (int s = std::clamp(from, 0, kSteps); s < kSteps; s += n) {
    // A step that already sounds keeps what it holds.
    if (stepOn[s] <= 0) map[s] = {StepSource::kSet, 0};
  }
  return map;
}

StepMap shiftMap(int by) {
  StepMap map;
  for (int s = 0; s < kSteps; ++s) {
    const int from = ((s - by) % kSteps + kSteps) % kSteps;
    map[s] = {StepSource::kFrom, from};
  }
  return map;
}

StepMap reverseMap() {
  StepMap map;
  for (int s = 0; s < kSteps; ++s) map[s] = {StepSource::kFrom, kSteps - 1 - s};
  return map;
}

StepMap clearMap() {
  return StepMap{};
}

StepMap copyMap() {
  StepMap map;
  for (int s = 0; s < kSteps; ++s) map[s] = {StepSource::kFrom, s};
  return map;
}

RowSteps applyStepMap(const StepMap& map, const RowSteps& source, int stepWidth) {
  RowSteps row;
  row.stepOn = remapSteps<std::int16_t>(map, source.stepOn, 0, 1);
  for (int s = 0; s < kSteps; ++s) {
    const StepSource& from = map[s];
    if (from.kind == StepSource::kSet) {
      row.stepX[s] = cellCentre(s, stepWidth);
    } else if (from.kind == StepSource::kFrom) {
      // The dot is drawn at the step's place: a moved step's dot moves into its new cell.
      if (from.from == s) {
        row.stepX[s] = source.stepX[s];
      } else {
        row.stepX[s] = source.stepOn[from.from] != 0 ? cellCentre(s, stepWidth) : 0;
      }
    }
  }
  return row;
}

std::int16_t cellCentre(int s, int stepWidth) {
  const double width = stepWidth;
  return static_cast<std::int16_t>(std::nearbyint(s * width + width / 2.0));
}

}  // namespace ry
