// What assistive tools (screen readers) are told about the grid's cells: one name per cell that
// says where it is, what it plays and whether it is set, built in one place so that everything a
// step holds can be added to it.
#pragma once

#include <string>

namespace ry {

class Edit;

// "Channel 2, 01 KICK 1, step 5 of 32, on": channel and step counted from 1, the channel's kit
// sound ("no sound" when it has none), "on" for a set step, "off" for a clear one; then
// ", accent N" (the level, 1 ghost .. 4 strongest) when the step has an accent, and ", chance P%"
// when it plays less than always.
std::string stepCellName(const Edit& edit, int c, int s);

// The grid as a whole.
std::string stepGridName();

// Names the controls whose captions say too little: the channels' boxes and Reset buttons, the
// slots (stored or empty, the current one), the pads (their sounds). Run after every change.
void nameControls(Edit& e);

}  // namespace ry
