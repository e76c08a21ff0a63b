// The tooltips of the window's controls: what each control does, in one line, with its keys.
// Controls that only show something (titles, the BPM figure) have none; the device chooser,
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

}  // namespace ry
