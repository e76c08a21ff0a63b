// The event rules of the window's controls: code raises the same events as the user, scroll bars
// only on a real change, disabled controls ignore the user.
#include <gtest/gtest.h>

#include "app/window/controls/Canvas.h"
#include "app/window/controls/CheckBox.h"
#include "app/window/controls/ListControl.h"
#include "app/window/controls/OptionButton.h"
#include "app/window/controls/PushButton.h"
#include "app/window/controls/ScrollBar.h"
#include "app/window/controls/TextBox.h"

namespace ry {
namespace {

// setValue from code raises onClick even without a change, so two setValue(1) give two clicks. A
// user click toggles to 0 and clicks. Once the box is disabled, user clicks do neither.
TEST(Controls, CheckBoxRaisesItsClickFromCodeEvenWithoutChange) {
  CheckBox box("channelSwitch");
  int clicks = 0;
  box.onClick = [&] { ++clicks; };
  box.setValue(1);
  box.setValue(1);
  EXPECT_EQ(box.value(), 1);
  EXPECT_EQ(clicks, 2);
  box.userClick();
  EXPECT_EQ(box.value(), 0);
  EXPECT_EQ(clicks, 3);
  box.setEnabled(false);
  box.userClick();
  EXPECT_EQ(box.value(), 0);
  EXPECT_EQ(clicks, 3);
}

// Each in-range setListIndex raises a click, repeats and -1 included. Index 5 is past the end, so
// it is ignored and the index stays -1. clear() drops the selection without a click, and a
// disabled chooser ignores userSelect.
TEST(Controls, ListIndexFromCodeRaisesClickEveryTimeButClearDoesNot) {
  ComboBox chooser("soundChooser");
  int clicks = 0;
  chooser.onClick = [&] { ++clicks; };
  chooser.addItem("a");
  chooser.addItem("b");
  chooser.setListIndex(1);
  chooser.setListIndex(1);
  chooser.setListIndex(-1);
  EXPECT_EQ(clicks, 3);
  chooser.setListIndex(5);  // outside the list: ignored
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(chooser.listIndex(), -1);
  chooser.setListIndex(0);
  chooser.clear();
  EXPECT_EQ(clicks, 4);
  EXPECT_EQ(chooser.listIndex(), -1);
  chooser.addItem("x");
  chooser.setEnabled(false);
  chooser.userSelect(0);
  EXPECT_EQ(clicks, 4);
}

// With sorted set, items land in order. Removing an item before the selection shifts the index
// down (2 to 1, still c), and removing the selected item leaves no selection.
TEST(Controls, SortedListKeepsOrderAndRemovalMovesTheSelection) {
  ListBox list("songList");
  list.sorted = true;
  for (const char* t : {"b", "c", "a"}) list.addItem(t);
  EXPECT_EQ(list.items(), (std::vector<std::string>{"a", "b", "c"}));
  list.setListIndex(2);
  list.removeItem(0);
  EXPECT_EQ(list.listIndex(), 1);
  EXPECT_EQ(list.selectedText(), "c");
  list.removeItem(1);
  EXPECT_EQ(list.listIndex(), -1);
}

// click() from code runs onClick even when the button is disabled. userClick and userMouseDown are
// ignored.
TEST(Controls, PushButtonFromCodeClicksEvenWhenDisabled) {
  PushButton button("slotButton");
  int clicks = 0, downs = 0;
  button.onClick = [&] { ++clicks; };
  button.onMouseDown = [&](int, int, int, int) { ++downs; };
  button.setEnabled(false);
  button.click();
  button.userClick();
  button.userMouseDown(kRightButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(downs, 0);
}

// Both buttons share one group, so selecting song clears pattern. setValue(true) clicks even when
// song is already selected, which gives 2.
TEST(Controls, OptionButtonSelectsWithinItsGroupAndAlwaysClicks) {
  OptionButton pattern("playModeOption", 0), song("playModeOption", 1);
  std::vector<OptionButton*> group{&pattern, &song};
  pattern.joinGroup(&group);
  song.joinGroup(&group);
  int songClicks = 0;
  song.onClick = [&] { ++songClicks; };
  pattern.setValue(true);
  song.setValue(true);
  song.setValue(true);
  EXPECT_FALSE(pattern.value());
  EXPECT_TRUE(song.value());
  EXPECT_EQ(songClicks, 2);
}

// Values clamp to -400..350, and onChange fires only when the stored value changes. The sets 250,
// 999→350 and -999→-400 give three changes, while the repeats give none.
TEST(Controls, ScrollBarClampsAndRaisesChangeOnlyOnRealChange) {
  ScrollBar bar("tempoSlider");
  bar.setRange(-400, 350, 10);
  int changes = 0, scrolls = 0;
  bar.onChange = [&] { ++changes; };
  bar.onScroll = [&] { ++scrolls; };
  struct Case {
    int set;
    int expectValue;
    int expectChanges;
  };
  const Case cases[] = {
      {250, 250, 1}, {250, 250, 1}, {999, 350, 2}, {999, 350, 2}, {-999, -400, 3}};
  for (const auto& c : cases) {
    bar.setValue(c.set);
    EXPECT_EQ(bar.value(), c.expectValue) << c.set;
    EXPECT_EQ(changes, c.expectChanges) << c.set;
  }
  // Drags raise onScroll only when the value moves: -400→0 and 0→10 count, the second 10 does not.
  // The release then adds one change.
  bar.userDrag(0);
  bar.userDrag(10);
  bar.userDrag(10);
  EXPECT_EQ(scrolls, 2);
  bar.userRelease();
  EXPECT_EQ(changes, 4);
}

// onKeyDown runs before the typed text is stored, so the handler still reads "ab".
TEST(Controls, TextBoxKeyDownComesBeforeTheTextChanges) {
  TextBox box("patternNameBox");
  std::string seen;
  box.onKeyDown = [&](int) { seen = box.text(); };
  box.setText("ab");
  box.userType('C', "abc");
  EXPECT_EQ(seen, "ab");
  EXPECT_EQ(box.text(), "abc");
}

// Every press reaches onMouseDown, three in all. onClick needs a left press released inside the
// 4800×210 row. x 300 is still inside, while the right button and a release at y 900 are not.
TEST(Controls, CanvasClickCompletesALeftPressReleasedOverIt) {
  Canvas row("gridRow");
  row.setPlace(0, 0, 4800, 210);
  std::vector<double> presses;
  int clicks = 0;
  row.onMouseDown = [&](int, int, double x, double) { presses.push_back(x); };
  row.onClick = [&] { ++clicks; };
  row.userMouseDown(kLeftButton, 80, 100);
  row.userMouseUp(kLeftButton, 300, 100);  // released in another cell of the row
  row.userMouseDown(kRightButton, 80, 100);
  row.userMouseUp(kRightButton, 80, 100);
  row.userMouseDown(kLeftButton, 80, 100);
  row.userMouseUp(kLeftButton, 80, 900);  // released outside the row
  EXPECT_EQ(presses.size(), 3u);
  EXPECT_EQ(clicks, 1);
}

// drawing() keeps only the ops since the last clear(). The Clear op records the back colour as its
// fill, and the circle records its centre, radius and colours.
TEST(Controls, CanvasKeepsWhatWasDrawnSinceTheLastClear) {
  Canvas row("gridRow");
  row.setBackColor(0xE0E0E0);
  row.line(0, 0, 1, 1, 0x808080);
  row.clear();
  row.setFillColor(0xFF);
  row.circle(75, 105, 60, 0xFF);
  ASSERT_EQ(row.drawing().size(), 2u);
  EXPECT_EQ(row.drawing()[0].kind, DrawOp::Clear);
  EXPECT_EQ(row.drawing()[0].fill, 0xE0E0E0u);
  EXPECT_EQ(row.drawing()[1], (DrawOp{DrawOp::Circle, 75, 105, 0, 0, 60, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace ry
