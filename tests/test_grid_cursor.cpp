// The grid's keyboard step cursor in the model: where the keys move it, when it shows, Enter
// as a click on its cell, the keys it leaves to the rest of the window, and the names screen
// readers are given for the cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/AccessibleNames.h"
#include "app/window/KeyMap.h"
#include "support/EditFixture.h"
#include "support/EditorState.h"

namespace ry::test {
namespace {

constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kHome = 36, kEnd = 35, kEnter = 13;

class GridCursorTest : public EditFixture {
 protected:
  bool press(int key, int modifiers = 0, bool repeat = false) {
    return edit->gridCursor.pressKey({key, modifiers, repeat});
  }
  GridCursor& cursor() { return edit->gridCursor; }
};

TEST_F(GridCursorTest, ArrowsHomeAndEndMoveTheCursorWithinTheGrid) {
  cursor().focusIn(FocusWay::Keyboard);
  struct Case {
    std::vector<int> keys;
    int row, step;
  };
  const Case cases[] = {
      {{kRight}, 0, 1},
      {{kLeft, kLeft, kLeft}, 0, 0},  // stops at the first step
      {{kUp}, 0, 0},                  // and at the first row
      {{kDown, kDown, kRight}, 2, 1},
      {{kEnd}, 2, 31},
      {{kRight}, 2, 31},  // stops at the last step
      {{kDown, kDown, kDown, kDown, kDown, kDown, kDown}, 7, 31},
      {{kHome}, 7, 0},
  };
  for (const Case& c : cases) {
    for (int key : c.keys) EXPECT_TRUE(press(key)) << key;
    EXPECT_EQ(cursor().row(), c.row);
    EXPECT_EQ(cursor().step(), c.step);
  }
  // A held arrow goes on moving.
  EXPECT_TRUE(press(kRight, 0, true));
  EXPECT_EQ(cursor().step(), 1);
}

TEST_F(GridCursorTest, EnterSetsAndClearsTheStepAsAClickOnItsCellDoes) {
  cursor().focusIn(FocusWay::Keyboard);
  cursor().moveTo(3, 4);
  const std::string before = describeEdits(*edit);
  EXPECT_TRUE(press(kEnter));
  EXPECT_EQ(edit->channels[3].stepOn[4], 1);
  EXPECT_EQ(edit->channels[3].stepX[4], 675) << "the cell's centre, as a click records it";
  EXPECT_EQ(visibleDots(edit->gridRow[3]), (std::set<int>{675}));
  EXPECT_EQ(edit->undoItem.caption(), "Undo Set Step");
  EXPECT_TRUE(press(kEnter, 0, true)) << "a held Enter is taken";
  EXPECT_EQ(edit->channels[3].stepOn[4], 1) << "and sets or clears only once";

  EXPECT_TRUE(press(kEnter));
  EXPECT_EQ(edit->channels[3].stepOn[4], 0);
  EXPECT_TRUE(visibleDots(edit->gridRow[3]).empty());
  EXPECT_EQ(edit->undoItem.caption(), "Undo Clear Step");
  edit->undoItem.userClick();
  edit->undoItem.userClick();
  EXPECT_EQ(stateDifference(describeEdits(*edit), before), "");
}

TEST_F(GridCursorTest, OtherKeysAreLeftToTheWindow) {
  cursor().focusIn(FocusWay::Keyboard);
  const std::string before = describeEdits(*edit);
  struct Case {
    int key, modifiers;
  };
  // Space plays, digits and letters play pads, Ctrl+arrows are menu keys, Tab moves the focus.
  for (const Case& c : {Case{kSpaceKey, 0}, Case{'1', 0}, Case{'Q', 0}, Case{kLeft, kCtrlModifier},
                        Case{kEnter, kCtrlModifier}, Case{kRight, kAltModifier}, Case{9, 0},
                        Case{kLeft, kShiftModifier}}) {
    EXPECT_FALSE(press(c.key, c.modifiers)) << c.key << " with " << c.modifiers;
  }
  EXPECT_EQ(cursor().step(), 0);
  // Shift+Up and Shift+Down are the grid's, for a step's accent; on a clear step they change
  // nothing.
  EXPECT_TRUE(press(kUp, kShiftModifier));
  EXPECT_TRUE(press(kDown, kShiftModifier));
  EXPECT_EQ(cursor().row(), 0);
  EXPECT_EQ(stateDifference(describeEdits(*edit), before), "");
  EXPECT_EQ(edit->history.undoCount(), 0u);
}

TEST_F(GridCursorTest, ShiftUpAndDownMakeASetStepLouderAndSofterOneUndoStepEach) {
  cursor().focusIn(FocusWay::Keyboard);
  cursor().moveTo(3, 4);
  press(kEnter);
  const std::size_t steps = edit->history.undoCount();
  struct Case {
    int key;
    int level;  // the step's accent afterwards
    std::size_t undoSteps;
  };
  // Louder from normal is the accent, softer medium, soft and ghost; each end holds.
  const Case cases[] = {
      {kUp, 4, 1},   {kUp, 4, 1},  // the accent is the loudest: no step
      {kDown, 0, 2}, {kDown, 3, 3}, {kDown, 2, 4},
      {kDown, 1, 5}, {kDown, 1, 5},  // the ghost is the softest
      {kUp, 2, 6},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(press(c.key, kShiftModifier));
    EXPECT_EQ(edit->editorGroove.channels[3].accent[4], c.level);
    EXPECT_EQ(edit->history.undoCount(), steps + c.undoSteps);
  }
  EXPECT_EQ(edit->undoItem.caption(), "Undo Accent");
  EXPECT_EQ(cursor().row(), 3) << "Shift+arrows do not move the cursor";
  EXPECT_EQ(cursor().step(), 4);
  EXPECT_TRUE(press(kUp, kShiftModifier, true)) << "a held key is taken";
  EXPECT_EQ(edit->editorGroove.channels[3].accent[4], 2) << "and changes once only";

  edit->undoItem.userClick();
  EXPECT_EQ(edit->editorGroove.channels[3].accent[4], 1);

  // Only a set step takes an accent; its neighbours keep none.
  cursor().moveTo(3, 5);
  press(kUp, kShiftModifier);
  EXPECT_EQ(edit->editorGroove.channels[3].accent[5], 0);
  EXPECT_EQ(edit->editorGroove.channels[3].accent[3], 0);
}

TEST_F(GridCursorTest, ShowsOnlyWhileFocusedAndBroughtThereByTheKeyboard) {
  int changes = 0;
  cursor().onChange = [&changes] { ++changes; };
  EXPECT_FALSE(cursor().shown()) << "at startup";
  cursor().focusIn(FocusWay::Mouse);
  EXPECT_FALSE(cursor().shown()) << "a clicked grid looks as it always did";
  press(kRight);
  EXPECT_TRUE(cursor().shown()) << "an arrow shows it";
  cursor().focusOut();
  EXPECT_FALSE(cursor().shown());
  cursor().focusIn(FocusWay::Other);
  EXPECT_TRUE(cursor().shown()) << "back from a menu, as it was";

  // A click hides it and the keyboard goes on from the cell clicked.
  edit->gridRow[5].userMouseDown(kLeftButton, 150 * 9 + 10, 50);
  edit->gridRow[5].userMouseUp(kLeftButton, 150 * 9 + 10, 50);
  EXPECT_FALSE(cursor().shown());
  EXPECT_EQ(edit->channels[5].stepOn[9], 1) << "the click did what it always did";
  press(kRight);
  EXPECT_TRUE(cursor().shown());
  EXPECT_EQ(cursor().row(), 5);
  EXPECT_EQ(cursor().step(), 10);

  cursor().focusOut();
  cursor().focusIn(FocusWay::Keyboard);
  EXPECT_TRUE(cursor().shown()) << "Tab shows it";
  EXPECT_GE(changes, 7) << "the view heard of every change";
  cursor().onChange = nullptr;
}

TEST_F(GridCursorTest, CellNamesSayChannelSoundStepAndState) {
  edit->grid.toggleStep(1, 675, 4);
  EXPECT_EQ(stepCellName(*edit, 1, 4), "Channel 2, 01 KICK 1, step 5 of 32, on");
  EXPECT_EQ(stepCellName(*edit, 1, 5), "Channel 2, 01 KICK 1, step 6 of 32, off");
  EXPECT_EQ(stepCellName(*edit, 7, 31), "Channel 8, 06 CRASH, step 32 of 32, off");
  edit->soundChooser[0].setListIndex(-1);
  EXPECT_EQ(stepCellName(*edit, 0, 0), "Channel 1, no sound, step 1 of 32, off");

  // The step's groove, when it has any.
  struct Case {
    int level, chance;
    const char* name;
  };
  const Case cases[] = {
      {1, 100, "Channel 2, 01 KICK 1, step 5 of 32, on, ghost"},
      {4, 100, "Channel 2, 01 KICK 1, step 5 of 32, on, accent"},
      {0, 99, "Channel 2, 01 KICK 1, step 5 of 32, on, chance 99%"},
      {2, 0, "Channel 2, 01 KICK 1, step 5 of 32, on, soft, chance 0%"},
      {0, 100, "Channel 2, 01 KICK 1, step 5 of 32, on"},
  };
  for (const Case& c : cases) {
    edit->grooves.setAccent(1, 4, c.level);
    edit->grooves.setProbability(1, 4, c.chance);
    EXPECT_EQ(stepCellName(*edit, 1, 4), c.name);
  }
  EXPECT_EQ(stepCellName(*edit, 1, 5), "Channel 2, 01 KICK 1, step 6 of 32, off")
      << "a neighbour's name is its own";
}

}  // namespace
}  // namespace ry::test
