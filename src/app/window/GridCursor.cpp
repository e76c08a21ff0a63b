// The keyboard step cursor. Keys with Ctrl, Alt or the desktop's key are left to the menus (the
// row tools' shortcuts); Space and the pad keys keep their meaning.
#include "app/window/GridCursor.h"

#include <algorithm>

#include "app/window/Edit.h"
#include "sequencer/StepTools.h"

namespace ry {

namespace {
constexpr int kEnterKey = 13;
constexpr int kEndKey = 35;
constexpr int kHomeKey = 36;
constexpr int kLeftKey = 37;
constexpr int kUpKey = 38;
constexpr int kRightKey = 39;
constexpr int kDownKey = 40;
}  // namespace

void GridCursor::focusIn(FocusWay way) {
  focused_ = true;
  if (way == FocusWay::Keyboard) keyboard_ = true;
  if (way == FocusWay::Mouse) keyboard_ = false;
  changed();
}

void GridCursor::focusOut() {
  focused_ = false;
  changed();
}

bool GridCursor::pressKey(const KeyStroke& stroke) {
  if ((stroke.modifiers & (kCtrlModifier | kAltModifier | kMetaModifier)) != 0) return false;
  const bool shift = (stroke.modifiers & kShiftModifier) != 0;
  if (shift) {
    if (stroke.key != kUpKey && stroke.key != kDownKey) return false;
    if (!stroke.autoRepeat) changeAccent(stroke.key == kUpKey ? 1 : -1);
    return true;
  }
  switch (stroke.key) {
    case kLeftKey:
      moveTo(row_, step_ - 1);
      return true;
    case kRightKey:
      moveTo(row_, step_ + 1);
      return true;
    case kUpKey:
      moveTo(row_ - 1, step_);
      return true;
    case kDownKey:
      moveTo(row_ + 1, step_);
      return true;
    case kHomeKey:
      moveTo(row_, 0);
      return true;
    case kEndKey:
      moveTo(row_, kSteps - 1);
      return true;
    case kEnterKey:
      // A held Enter sets or clears once.
      if (!stroke.autoRepeat) {
        keyboard_ = true;
        toggleStep();
      }
      return true;
    default:
      return false;
  }
}

void GridCursor::moveTo(int row, int step) {
  row_ = std::clamp(row, 0, kChannels - 1);
  step_ = std::clamp(step, 0, kSteps - 1);
  keyboard_ = true;
  changed();
}

void GridCursor::toggleStep() {
  const int c = row_;
  const int s = step_;
  const bool clears = e_.channels[c].stepOn[s] == 1;
  e_.history.record(clears ? "Clear Step" : "Set Step", [this, c, s] {
    e_.grid.toggleStep(c, cellCentre(s, e_.stepWidth), static_cast<std::int16_t>(s));
  });
  changed();
}

void GridCursor::changeAccent(int delta) {
  const int c = row_;
  const int s = step_;
  // A clear step plays nothing, so it has no accent to change.
  if (e_.channels[c].stepOn[s] != 1) return;
  const int level = e_.editorGroove.channels[static_cast<std::size_t>(c)].accent[s];
  const int next = accentStep(level, delta);
  if (next == level) return;
  e_.grooves.setAccent(c, s, next);
  changed();
}

void GridCursor::rowClicked(int c) {
  clickedRow_ = c;
  // The keyboard goes on from the cell clicked, once an arrow shows the cursor again.
  row_ = c;
  step_ = std::clamp<int>(e_.clickStep, 0, kSteps - 1);
  keyboard_ = false;
  changed();
}

void GridCursor::changed() {
  e_.grooves.follow(row_, step_);
  if (onChange) onChange();
}

}  // namespace ry
