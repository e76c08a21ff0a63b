// The step grid: the hit test of a press on a row, the step toggle with its dot, Clear Grid, the
// step number under the mouse, and the rule that decides which channels sound.
#pragma once

#include <cstdint>

namespace ry {

class Edit;

class StepGrid {
 public:
  explicit StepGrid(Edit& edit) : e_(edit) {}

  // Row c pressed at x twips from its left edge (any button).
  void mouseDown(int c, double x);
  // The click that completes the press toggles the cell recorded by the press.
  void click(int c);
  void mouseMove(int c, double x);

  void toggleStep(int c, std::int16_t x, std::int16_t s);
  void clearGrid();
  // Re-derives Active of channel c and whether Play and Store can be pressed.
  void updateActive(int c);

 private:
  Edit& e_;
};

}  // namespace ry
