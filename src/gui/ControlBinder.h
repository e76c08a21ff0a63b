// One Qt widget per window control: builds it by the control's kind, wires the user's actions
// on it to the control's user methods, and shows the control's state on it whenever the control
// changes (with the widget's signals blocked, so showing a state never acts).
#pragma once

#include <QWidget>

#include "gui/ViewUnits.h"

namespace ry {

class Control;

// The widget of a control that has one (not Line and Shape, which their container draws).
// Its place is relative to `parent`. The control's observer is set to keep the widget in step.
QWidget* buildWidget(Control& control, QWidget* parent, const TwipScale& scale);
// Binds a widget made for the control elsewhere (the grid's) as buildWidget binds its own.
QWidget* bindWidget(Control& control, QWidget* widget, const TwipScale& scale);

// Shows everything the control holds on its widget.
void syncWidget(const Control& control, QWidget& widget, const TwipScale& scale);

}  // namespace ry
