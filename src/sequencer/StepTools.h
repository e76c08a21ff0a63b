// The row tools of the grid (fill every n steps, shift, reverse, clear, paste) as pure functions
// on plain data. Each tool is a StepMap: for every step of the new row, where it comes from. The
// window applies a map to a row's flags and dot places (applyStepMap); any other per-step data a
// row carries is carried the same way with remapSteps, so everything about a step travels with
// it and a tool never has to know what a row holds.
#pragma once

#include <array>
#include <cstdint>

#include "sequencer/Channel.h"

namespace ry {

// Where one step of a row comes from after a tool ran.
struct StepSource {
  enum Kind : std::uint8_t {
    kCleared,  // the step is clear, as after Clear Grid: nothing of it is kept
    kSet,      // the tool set it anew: a set step with its defaults
    kFrom,     // it is step `from` of the source row, moved with all it holds
  };
  Kind kind = kCleared;
  int from = 0;  // 0..31, for kFrom

  bool operator==(const StepSource&) const = default;
};

// One source per step of the new row, index = new step.
using StepMap = std::array<StepSource, kSteps>;

// The flags and dot places of one row, as the channel record holds them.
struct RowSteps {
  std::array<std::int16_t, kSteps> stepOn{};
  std::array<std::int16_t, kSteps> stepX{};

  bool operator==(const RowSteps&) const = default;
};

// Sets steps from, from + n, from + 2n, ... to the end (n >= 1) and leaves every other step as it
// is; a step already set keeps all it holds. The source row is the row itself.
StepMap fillEveryMap(const std::array<std::int16_t, kSteps>& stepOn, int n, int from = 0);
// Moves every step `by` places to the right (negative: to the left); what leaves one end comes
// back in at the other, so a shift loses nothing and the opposite shift undoes it.
StepMap shiftMap(int by);
// The last step first.
StepMap reverseMap();
// Every step clear.
StepMap clearMap();
// Each step from the same step of the source row: a paste from a copied row.
StepMap copyMap();

// The new row. A step that stays in its own cell keeps its dot place; a set step that moves gets
// the centre of its new cell (stepWidth twips a cell, as the hit test computes it); a clear step
// that moves or is cleared has the place 0, as Clear Grid leaves it; a new step is set (1) at
// its cell's centre.
RowSteps applyStepMap(const StepMap& map, const RowSteps& source, int stepWidth);

// The same map on any per-step value of a row: `cleared` where the step is cleared, `set` where
// the tool set it anew, the source's value where it came from a step.
template <class T>
std::array<T, kSteps> remapSteps(const StepMap& map, const std::array<T, kSteps>& source,
                                 const T& cleared, const T& set) {
  std::array<T, kSteps> out{};
  for (int s = 0; s < kSteps; ++s) {
    switch (map[s].kind) {
      case StepSource::kCleared:
        out[s] = cleared;
        break;
      case StepSource::kSet:
        out[s] = set;
        break;
      case StepSource::kFrom:
        out[s] = source[map[s].from];
        break;
    }
  }
  return out;
}

// x in twips of the centre of cell s: s x width + width / 2, to the nearest integer with halves
// to the even neighbour, as a press on the cell records it.
std::int16_t cellCentre(int s, int stepWidth);

}  // namespace ry
