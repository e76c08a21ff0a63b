// The wheel over a chooser or a slider changes a value. On the desktop the window was designed for
// the wheel goes to the control that has the keyboard focus, so scrolling across the window
// changes nothing by accident; Qt's choosers and sliders take any wheel that passes over them.
#pragma once

class QWidget;

namespace ry {

// Lets `widget` take the wheel only while it has the focus: elsewhere the wheel does nothing, not
// even in the widgets around it. A click gives it the focus; the wheel never does.
void takeWheelOnlyWithFocus(QWidget& widget);

}  // namespace ry
