// What assistive tools see of the grid and the sliders, through Qt's accessibility interfaces:
// the grid is a table of 256 cells, row by row, each named by the model (stepCellName),
// checkable, checked when its step is set, with a "Toggle" action; the focused cell is the one
// under the step cursor. A slider gives its name and what its value means as its value text.
#pragma once

namespace ry {

class StepGridWidget;

// Makes Qt build these interfaces for the grid and the sliders; safe to run more than once.
void installAccessibleFactory();

// Tells assistive tools that the cell under the cursor got the focus (`moved`) or changed.
void announceCell(StepGridWidget& grid, int c, int s, bool moved);

}  // namespace ry
