// The grid's keyboard step cursor: which cell the keys act on, whether it shows, and what the
// grid's keys do (arrows, Home, End move it, Enter sets or clears its step, Shift+Up and
// Shift+Down raise and lower a set step's accent). The cursor shows only while the grid has the
// focus and the keyboard brought the user there: a grid that was clicked looks exactly as it always
// did. The row tools act on the cursor's row when the keyboard moved it last, else on the row
// clicked last.
#pragma once

#include <functional>

#include "app/window/KeyMap.h"

namespace ry {

class Edit;

// How the grid got the focus.
enum class FocusWay {
  Keyboard,  // Tab or Shift+Tab
  Mouse,     // a click on a row
  Other,     // back from a menu, a dialog, another window: as it was before
};

class GridCursor {
 public:
  explicit GridCursor(Edit& edit) : e_(edit) {}

  int row() const { return row_; }
  int step() const { return step_; }
  // Drawn on the grid, and the cell a screen reader is told about.
  bool shown() const { return focused_ && keyboard_; }
  bool focused() const { return focused_; }

  void focusIn(FocusWay way);
  void focusOut();

  // A key pressed while the grid has the focus; true when the grid took it.
  bool pressKey(const KeyStroke& stroke);

  // Moves the cursor (clamped to the grid) and makes it the keyboard's.
  void moveTo(int row, int step);
  // Sets or clears the step under the cursor, as a click on its cell does: one undo step.
  void toggleStep();
  // Shift+Up (+1) and Shift+Down (-1): the accent level of the set step under the cursor, one
  // undo step each, kept within none .. the strongest. On a clear step nothing happens.
  void changeAccent(int delta);

  // A click on row c: the row tools' row from now on, until the keyboard moves the cursor.
  void rowClicked(int c);
  // The row the row tools act on.
  int toolRow() const { return keyboard_ ? row_ : clickedRow_; }
  // Where a fill starts: the step cursor's step while the keyboard leads, else the first step.
  int toolStep() const { return keyboard_ ? step_ : 0; }

  // The view's hook: after every change of the cursor's place or look, and after its step was
  // set or cleared.
  std::function<void()> onChange;

 private:
  void changed();

  Edit& e_;
  int row_ = 0;
  int step_ = 0;
  int clickedRow_ = 0;
  bool keyboard_ = false;  // the keyboard moved the cursor since the last click
  bool focused_ = false;
};

}  // namespace ry
