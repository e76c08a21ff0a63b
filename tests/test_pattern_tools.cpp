// The Edit menu's row and pattern tools through the window: which row they change, what the row
// shows afterwards, one undo step each, and the copies of a row and of a whole pattern.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/window/KeyMap.h"
#include "support/EditFixture.h"
#include "support/EditorState.h"

namespace ry::test {
namespace {

class PatternToolsTest : public EditFixture {
 protected:
  // A click on a cell, as the mouse makes it.
  void clickCell(int c, int s) {
    // A click presses and releases 20 pixels into step s's 150-wide cell at height 50, so it lands
    // on that cell of row c.
    edit->gridRow[c].userMouseDown(kLeftButton, 150.0 * s + 20, 50);
    edit->gridRow[c].userMouseUp(kLeftButton, 150.0 * s + 20, 50);
  }
  void clickCells(int c, std::initializer_list<int> steps) {
    for (int s : steps) clickCell(c, s);
  }
  std::set<int> stepsOf(int c) const {
    std::set<int> steps;
    for (int s = 0; s < kSteps; ++s) {
      if (edit->channels[c].stepOn[s] == 1) steps.insert(s);
    }
    return steps;
  }
  // The steps of row c with an accent, and their levels.
  std::map<int, int> accentsOf(int c) const {
    std::map<int, int> levels;
    for (int s = 0; s < kSteps; ++s) {
      // A level of 0 means no accent, so those steps are left out.
      if (const int level = edit->editorGroove.channels[c].accent[s]; level != 0) levels[s] = level;
    }
    return levels;
  }
  // The steps of row c played by chance, and their chances.
  std::map<int, int> chancesOf(int c) const {
    std::map<int, int> chances;
    for (int s = 0; s < kSteps; ++s) {
      // 100 is the default chance, so only steps with another chance are listed.
      if (const int p = edit->editorGroove.channels[c].probability[s]; p != 100) chances[s] = p;
    }
    return chances;
  }
  // The dots row c shows, by step, with their fill: red for a plain step, an accent's shade else.
  std::map<int, Colour> shownDotsOf(int c) const {
    // The draw ops are replayed in order: a Clear forgets every dot, a circle maps its centre back
    // to a step, 1425 giving (1425 - 75) / 150 = 9, and a light grey circle erases that step's
    // dot, so the last paint of each step wins.
    std::map<int, Colour> dots;
    for (const DrawOp& op : edit->gridRow[c].drawing()) {
      if (op.kind == DrawOp::Clear) dots.clear();
      if (op.kind != DrawOp::Circle) continue;
      const int s = (op.x1 - 75) / 150;
      if (op.fill == kLightGrey)
        dots.erase(s);
      else
        dots[s] = op.fill;
    }
    return dots;
  }
  // Row c shows a dot on each set step, in red just where the step has no accent.
  void expectDotsShowStepsAndAccents(int c) const {
    std::set<int> shown;
    for (const auto& [s, fill] : shownDotsOf(c)) {
      shown.insert(s);
      // Red must go with accent 0, and any other fill with a set accent.
      EXPECT_EQ(fill == kRed, edit->editorGroove.channels[c].accent[s] == 0)
          << "row " << c << ", step " << s;
    }
    // The steps drawn must be exactly the set steps, no more and no fewer.
    EXPECT_EQ(shown, stepsOf(c)) << "row " << c;
  }
  // The dots row c shows, as steps.
  std::set<int> dotsOf(int c) const {
    std::set<int> steps;
    for (int x : visibleDots(edit->gridRow[c])) steps.insert((x - 75) / 150);
    return steps;
  }
};

// Adds steps 0, n, 2n and on below kSteps to plus; with 32 steps, every(8) is {0, 8, 16, 24} and
// every(8, {1}) also holds 1.
std::set<int> every(int n, std::set<int> plus = {}) {
  for (int s = 0; s < kSteps; s += n) plus.insert(s);
  return plus;
}

TEST_F(PatternToolsTest, EachRowToolChangesTheRowClickedLastAsOneUndoStep) {
  struct Case {
    MenuItem Edit::*item;
    std::set<int> after;  // row 5, which held 1, 4 and 31
    const char* undoCaption;
  };
  // Fills keep the set steps and add their own, step 4 already being in every(2) and every(4);
  // shifts wrap, so 1, 4, 31 go to 0, 3, 30 on the left and 2, 5, 0 on the right; reverse maps s
  // to 31 - s; captions count channels from 1, so row 5 is Channel 6.
  const Case cases[] = {
      {&Edit::fillEvery2Item, every(2, {1, 31}), "Undo Fill Every 2 Steps, Channel 6"},
      {&Edit::fillEvery4Item, every(4, {1, 31}), "Undo Fill Every 4 Steps, Channel 6"},
      {&Edit::fillEvery8Item, every(8, {1, 4, 31}), "Undo Fill Every 8 Steps, Channel 6"},
      {&Edit::shiftRowLeftItem, {0, 3, 30}, "Undo Shift Row Left, Channel 6"},
      {&Edit::shiftRowRightItem, {0, 2, 5}, "Undo Shift Row Right, Channel 6"},
      {&Edit::reverseRowItem, {0, 27, 30}, "Undo Reverse Row, Channel 6"},
      {&Edit::clearRowItem, {}, "Undo Clear Row, Channel 6"},
  };
  for (const Case& c : cases) {
    // The trace names the tool in every failure message.
    SCOPED_TRACE((edit.get()->*c.item).caption());
    // Each case starts from an empty grid and a resynced history, so the count and captions below
    // belong to that case only.
    edit->grid.clearGrid();
    edit->history.resync();
    // Row 2 is clicked before row 5, so row 5 is the row clicked last and the one each tool
    // changes.
    clickCells(2, {0, 7});
    clickCells(5, {1, 4, 31});
    // The edits are described before and after the tool, so the undo and the redo below can each
    // be checked against one of them.
    const std::string before = describeEdits(*edit);
    const std::size_t steps = edit->history.undoCount();

    (edit.get()->*c.item).userClick();
    EXPECT_EQ(stepsOf(5), c.after);
    EXPECT_EQ(dotsOf(5), c.after) << "the row shows its steps";
    EXPECT_EQ(stepsOf(2), (std::set<int>{0, 7})) << "another row is left alone";
    // A tool adds exactly one undo step, however many cells it changes.
    EXPECT_EQ(edit->history.undoCount(), steps + 1);
    EXPECT_EQ(edit->undoItem.caption(), c.undoCaption);
    const std::string after = describeEdits(*edit);

    edit->undoItem.userClick();
    // An empty difference means undo gave back exactly the state before the tool, and redo the
    // state after it.
    EXPECT_EQ(stateDifference(describeEdits(*edit), before), "");
    edit->redoItem.userClick();
    EXPECT_EQ(stateDifference(describeEdits(*edit), after), "");
  }
}

TEST_F(PatternToolsTest, EachRowToolMovesTheStepsGrooveWithTheSteps) {
  struct Case {
    MenuItem Edit::*item;
    std::map<int, int> accents;  // row 5 held accents 4 on step 1 and 2 on step 4
    std::map<int, int> chances;  // and a chance of 50 % on step 31
  };
  // Shifts and reverse carry each accent and chance with its step: 31 wraps to 0 on a right shift,
  // reverse sends 1, 4 and 31 to 30, 27 and 0, and Clear Row drops them all.
  const Case cases[] = {
      // Steps set anew have no accent and always play; set steps keep theirs.
      {&Edit::fillEvery2Item, {{1, 4}, {4, 2}}, {{31, 50}}},
      {&Edit::fillEvery8Item, {{1, 4}, {4, 2}}, {{31, 50}}},
      {&Edit::shiftRowLeftItem, {{0, 4}, {3, 2}}, {{30, 50}}},
      {&Edit::shiftRowRightItem, {{2, 4}, {5, 2}}, {{0, 50}}},
      {&Edit::reverseRowItem, {{30, 4}, {27, 2}}, {{0, 50}}},
      {&Edit::clearRowItem, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((edit.get()->*c.item).caption());
    edit->grid.clearGrid();
    // Row 5's groove is reset along with the grid, so each case starts from the same accents and
    // chances.
    edit->grooves.clearChannel(5);
    edit->history.resync();
    clickCells(2, {0});
    clickCells(5, {1, 4, 31});
    edit->grooves.setAccent(5, 1, 4);
    edit->grooves.setAccent(5, 4, 2);
    edit->grooves.setProbability(5, 31, 50);
    // Row 2's accent on step 0 checks that only the tool's row changes.
    edit->grooves.setAccent(2, 0, 3);
    // The whole groove is kept to check that one undo restores it along with the steps.
    const Groove before = edit->editorGroove;
    const std::size_t steps = edit->history.undoCount();

    (edit.get()->*c.item).userClick();
    EXPECT_EQ(accentsOf(5), c.accents);
    EXPECT_EQ(chancesOf(5), c.chances);
    EXPECT_EQ(accentsOf(2), (std::map<int, int>{{0, 3}})) << "another row is left alone";
    expectDotsShowStepsAndAccents(5);
    EXPECT_EQ(edit->history.undoCount(), steps + 1) << "steps and groove are one undo step";

    edit->undoItem.userClick();
    EXPECT_EQ(edit->editorGroove, before);
  }
}

TEST_F(PatternToolsTest, TheRowIsTheKeyboardCursorsUntilARowIsClicked) {
  clickCell(5, 3);
  // Keyboard focus on the grid makes the cursor's row the tools' row, even though row 5 was
  // clicked before.
  edit->gridCursor.focusIn(FocusWay::Keyboard);
  edit->gridCursor.moveTo(2, 0);
  edit->fillEvery8Item.userClick();
  EXPECT_EQ(stepsOf(2), every(8)) << "the cursor's row";
  EXPECT_EQ(stepsOf(5), (std::set<int>{3}));

  // The grid loses the focus: the keyboard's row stays the row until a click.
  edit->gridCursor.focusOut();
  edit->clearRowItem.userClick();
  EXPECT_TRUE(stepsOf(2).empty());

  // A click takes the row over from the keyboard cursor again.
  clickCell(6, 9);
  edit->fillEvery8Item.userClick();
  EXPECT_EQ(stepsOf(6), every(8, {9})) << "the row clicked last";
  EXPECT_TRUE(stepsOf(2).empty());
}

// A fill starts at the keyboard's step cursor and runs to the end of the row.
TEST_F(PatternToolsTest, FillStartsAtTheStepCursor) {
  edit->gridCursor.focusIn(FocusWay::Keyboard);
  edit->gridCursor.moveTo(3, 2);
  edit->fillEvery4Item.userClick();
  // Step 2 and every fourth step after it give 2, 6 and on up to 30, with nothing before step 2.
  EXPECT_EQ(stepsOf(3), (std::set<int>{2, 6, 10, 14, 18, 22, 26, 30}));
  edit->gridCursor.moveTo(4, 0);
  edit->fillEvery4Item.userClick();
  EXPECT_EQ(stepsOf(4), every(4)) << "from the first step, as ever";
}

TEST_F(PatternToolsTest, ARowToolThatChangesNothingIsNoStep) {
  clickCell(4, 0);
  // Row 4 is emptied first, so the second clear and the shift find nothing to change.
  edit->clearRowItem.userClick();
  const std::size_t steps = edit->history.undoCount();
  edit->clearRowItem.userClick();
  edit->shiftRowLeftItem.userClick();
  EXPECT_EQ(edit->history.undoCount(), steps);
}

TEST_F(PatternToolsTest, ARowPastesOntoAnotherRowAsOneStep) {
  EXPECT_FALSE(edit->pasteRowItem.enabled) << "nothing copied yet";
  // Row 1's steps carry an accent of 3 on step 6 and a chance of 25 on step 10, which the paste
  // must bring along.
  clickCells(1, {0, 6, 10});
  edit->grooves.setAccent(1, 6, 3);
  edit->grooves.setProbability(1, 10, 25);
  const std::size_t steps = edit->history.undoCount();
  edit->copyRowItem.userClick();
  EXPECT_EQ(edit->history.undoCount(), steps) << "a copy changes nothing";
  EXPECT_TRUE(edit->pasteRowItem.enabled);

  // Row 7 holds its own step 3 with accent 4, which the paste must drop.
  clickCells(7, {3});
  edit->grooves.setAccent(7, 3, 4);
  const std::string before = describeEdits(*edit);
  const Groove grooveBefore = edit->editorGroove;
  edit->pasteRowItem.userClick();
  EXPECT_EQ(stepsOf(7), (std::set<int>{0, 6, 10})) << "the copy replaces the row";
  expectDotsShowStepsAndAccents(7);
  // stepX comes along too, so the pasted steps keep the source row's positions.
  EXPECT_EQ(edit->channels[7].stepX, edit->channels[1].stepX);
  EXPECT_EQ(edit->undoItem.caption(), "Undo Paste Row, Channel 8");
  EXPECT_EQ(accentsOf(7), (std::map<int, int>{{6, 3}})) << "the steps' groove comes along";
  EXPECT_EQ(chancesOf(7), (std::map<int, int>{{10, 25}}));

  // The copy is what the row held when copied.
  clickCells(1, {20});
  clickCells(3, {1});
  edit->pasteRowItem.userClick();
  EXPECT_EQ(stepsOf(3), (std::set<int>{0, 6, 10}));

  // Four undos take back the two pastes and the two cell clicks between them, each its own step,
  // and return to the state before the first paste.
  edit->undoItem.userClick();
  edit->undoItem.userClick();
  edit->undoItem.userClick();
  edit->undoItem.userClick();
  EXPECT_EQ(stateDifference(describeEdits(*edit), before), "");
  EXPECT_EQ(edit->editorGroove, grooveBefore);
}

TEST_F(PatternToolsTest, APatternPastesItsStepsAndRowSettingsButNotTempoOrName) {
  EXPECT_FALSE(edit->pastePatternItem.enabled);
  // The copied pattern sets steps on rows 0 and 3, flips row 0's switch, changes row 3's sound,
  // volume and pitch and row 0's pan, and sets groove on both rows and a seed.
  clickCells(0, {0, 8});
  clickCells(3, {5});
  edit->channelSwitch[0].userClick();
  edit->soundChooser[3].userSelect(12);
  edit->volumeSlider[3].userSetValue(-1200);
  edit->panSlider[0].userSetValue(2500);
  edit->pitchSlider[3].userSetValue(5000);
  edit->grooves.setAccent(0, 8, 2);
  edit->grooves.setProbability(3, 5, 70);
  edit->grooves.setSwing(3, 70, SwingUnit::kQuarters);
  edit->grooves.setHumanize(0, 10, 20);
  edit->grooves.setSeed(7);
  // The channel records are copied by value, so the paste can be compared with them after the
  // editor has changed.
  const auto channels = edit->channels;
  const Groove copied = edit->editorGroove;
  edit->copyPatternItem.userClick();
  EXPECT_TRUE(edit->pastePatternItem.enabled);

  // Another pattern, another tempo and name.
  edit->clearGridButton.userClick();
  // The second pattern differs in every copied field and also has its own tempo, name and seed,
  // which the paste must keep.
  clickCells(6, {2});
  edit->channelSwitch[0].userClick();
  edit->soundChooser[3].userSelect(2);
  edit->volumeSlider[3].userSetValue(0);
  edit->panSlider[0].userSetValue(0);
  edit->pitchSlider[3].userSetValue(7500);
  edit->tempoSlider.userSetValue(100);
  edit->patternNameBox.setText("verse");
  edit->grooves.clearChannel(0);
  edit->grooves.clearChannel(3);
  edit->grooves.setAccent(6, 2, 4);
  edit->grooves.setSeed(99);
  edit->history.resync();
  const std::string before = describeEdits(*edit);
  const Groove grooveBefore = edit->editorGroove;
  const std::size_t steps = edit->history.undoCount();

  edit->pastePatternItem.userClick();
  EXPECT_EQ(edit->history.undoCount(), steps + 1);
  EXPECT_EQ(edit->undoItem.caption(), "Undo Paste Pattern");
  // Each channel record matches the copy, and each row shows its steps and accents.
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(edit->channels[c], channels[c]) << "channel " << c;
    expectDotsShowStepsAndAccents(c);
  }
  EXPECT_TRUE(stepsOf(6).empty()) << "the whole grid is the copy's";
  EXPECT_EQ(edit->channelSwitch[0].value(), 1);
  EXPECT_EQ(edit->channels[0].active, kTrue) << "the switch's click ran";
  EXPECT_TRUE(edit->playButton.enabled());
  EXPECT_EQ(edit->soundChooser[3].listIndex(), 12);
  EXPECT_EQ(edit->volumeSlider[3].value(), -1200);
  EXPECT_EQ(edit->panSlider[0].value(), 2500);
  EXPECT_EQ(edit->pitchSlider[3].value(), 5000);
  EXPECT_EQ(edit->tempoSlider.value(), 100) << "the tempo is the slot's, not the rows'";
  EXPECT_EQ(edit->patternNameBox.text(), "verse");
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(edit->editorGroove.channels[c], copied.channels[c])
        << "channel " << c << ": its steps' groove, swing and humanize";
  }
  EXPECT_EQ(edit->editorGroove.seed, 99u) << "the seed is the slot's, not the rows'";

  // One undo returns both the editor and its groove to the second pattern.
  edit->undoItem.userClick();
  EXPECT_EQ(stateDifference(describeEdits(*edit), before), "");
  EXPECT_EQ(edit->editorGroove, grooveBefore);
}

TEST_F(PatternToolsTest, AHiHatLineAcrossThe32StepsTakesThreeActions) {
  // Row 2 holds the closed hi-hat from startup.
  ASSERT_EQ(edit->soundChooser[2].selectedText(), "03 CLOSED HH");
  edit->channelSwitch[2].userClick();  // 1: the channel on
  clickCell(2, 0);                     // 2: its first step, which makes it the row
  edit->fillEvery2Item.userClick();    // 3: every other step to the end
  EXPECT_EQ(stepsOf(2), every(2));
  EXPECT_EQ(dotsOf(2), every(2));
  EXPECT_TRUE(edit->playButton.enabled());
}

TEST_F(PatternToolsTest, AHiHatLineWithAccentsOnTheBeatsTakesFourActions) {
  edit->channelSwitch[2].userClick();  // 1: the channel on
  clickCell(2, 0);                     // 2: its first step, which makes it the row
  edit->fillEvery2Item.userClick();    // 3: every other step to the end
  edit->grooves.accentEvery(2, 4);     // 4: the Groove window's "Accent every 4 steps"
  EXPECT_EQ(stepsOf(2), every(2));
  // accentEvery(2, 4) gives level 4 to the set steps at multiples of 4 and leaves the other set
  // steps, 2, 6, 10 and on, unaccented.
  for (int s : every(2))
    EXPECT_EQ(edit->editorGroove.channels[2].accent[s], s % 4 == 0 ? 4 : 0) << s;
  // The accent is its own undo step, with the Groove window action as its caption.
  EXPECT_EQ(edit->undoItem.caption(), "Undo Accent every 4 steps");
  EXPECT_TRUE(edit->playButton.enabled());
}

TEST_F(PatternToolsTest, ThePatternSubmenuAndItsKeysAreListed) {
  const auto& items = edit->editMenu.items();
  ASSERT_NE(std::find(items.begin(), items.end(), &edit->patternMenu), items.end());
  EXPECT_EQ(edit->patternMenu.caption(), "Pattern");
  std::map<std::string, std::string> byKeys;
  for (const ShortcutRow& row : keyboardShortcuts(*edit)) {
    // emplace fails on keys already taken, so two actions listed on the same keys fail the test.
    EXPECT_TRUE(byKeys.emplace(row.keys, row.action).second) << row.keys << " listed twice";
  }
  const std::map<std::string, std::string> wanted = {
      {"Ctrl+2", "Fill Every 2 Steps"},  {"Ctrl+4", "Fill Every 4 Steps"},
      {"Ctrl+8", "Fill Every 8 Steps"},  {"Ctrl+Left", "Shift Row Left"},
      {"Ctrl+Right", "Shift Row Right"}, {"Ctrl+Shift+R", "Reverse Row"},
      {"Ctrl+Del", "Clear Row"},         {"Ctrl+C", "Copy Row"},
      {"Ctrl+V", "Paste Row"},           {"Ctrl+Shift+C", "Copy Pattern"},
      {"Ctrl+Shift+V", "Paste Pattern"},
  };
  for (const auto& [keys, action] : wanted) EXPECT_EQ(byKeys[keys], action) << keys;
  EXPECT_EQ(byKeys.count("Enter"), 1u);
  // No tool key is a pad key or Play's.
  for (const auto& [keys, action] : wanted) {
    // rfind from position 0 finds "Ctrl+" only at the start, so each tool key must begin with
    // Ctrl.
    EXPECT_EQ(keys.rfind("Ctrl+", 0), 0u) << keys;
  }
}

}  // namespace
}  // namespace ry::test
