// The tooltips of the window's controls: what each control does, in one line, with its keys.
// Controls that only show something (titles) have none; the BPM figure gives the exact tempo and
// takes a double click to type one; sliders add what their value means; the device chooser,
// which changes nothing by design, says so and shows the whole name of the chosen device.
#pragma once

#include <string>

namespace ry {

class Edit;
class ComboBox;

// Gives every control that does something its tooltip; the device chooser's follows its choice.
void installToolTips(Edit& edit);

// The device chooser's tooltip for what it shows now.
std::string deviceChooserToolTip(const ComboBox& chooser);

// Play and Store are grey while no channel is on, and a step row of a channel that is off is not
// heard: their tooltips say what turns them on. Run after anything that may switch a channel.
void showChannelHints(Edit& edit);

}  // namespace ry
