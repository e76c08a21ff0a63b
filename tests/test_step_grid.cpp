// The step grid through the window: hit test, dots, Clear Grid, the step number, the Active rule,
// and the row layout at two screen ratios.
#include <gtest/gtest.h>

#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Grid = EditFixture;

// Returns the newest drawing on a row's canvas, so a test sees what the last click drew.
DrawOp lastOp(const Canvas& row) {
  return row.drawing().back();
}

TEST_F(Grid, ClickSetsTheStepUnderThePressAndDrawsItsDot) {
  struct Case {
    double pressX;
    int step;
    int stepX;
  };
  // Each press lands in cell pressX / 150 and the dot goes to that cell's centre, not to the
  // press. For example, 160 gives step 1 at 150 + 75 = 225, and 4799 gives step 31 at 4725.
  for (const Case& c : {Case{10, 0, 75}, Case{160, 1, 225}, Case{4799, 31, 4725}}) {
    auto& row = edit->gridRow[2];
    row.userMouseDown(kLeftButton, c.pressX, 50);
    row.userMouseUp(kLeftButton, c.pressX, 50);
    EXPECT_EQ(edit->channels[2].stepOn[c.step], 1) << c.pressX;
    EXPECT_EQ(edit->channels[2].stepX[c.step], c.stepX) << c.pressX;
    // The dot's y of 105 is half the 210 row height that comes with a 150 step width in the layout
    // cases below.
    EXPECT_EQ(lastOp(row), (DrawOp{DrawOp::Circle, c.stepX, 105, 0, 0, 60, kRed, kRed}));
  }
}

// Both clicks at 230 fall in step 1, so the second click undoes the first.
TEST_F(Grid, ClickingASetStepClearsItAndKeepsItsX) {
  auto& row = edit->gridRow[0];
  for (int i = 0; i < 2; ++i) {
    row.userMouseDown(kLeftButton, 230, 10);
    row.userMouseUp(kLeftButton, 230, 10);
  }
  EXPECT_EQ(edit->channels[0].stepOn[1], 0);
  EXPECT_EQ(edit->channels[0].stepX[1], 225);
  // The cleared step's dot is redrawn in light grey over the red one at the same centre.
  EXPECT_EQ(lastOp(row), (DrawOp{DrawOp::Circle, 225, 105, 0, 0, 60, kLightGrey, kLightGrey}));
}

// The step is taken from the press, not the release. Here 620 / 150 gives step 4 and 1300 / 150
// gives step 8.
TEST_F(Grid, PressInOneCellAndReleaseInAnotherTogglesTheFirst) {
  auto& row = edit->gridRow[5];
  row.userMouseDown(kLeftButton, 620, 10);  // step 4
  row.userMouseUp(kLeftButton, 1300, 10);   // over step 8
  EXPECT_EQ(edit->channels[5].stepOn[4], 1);
  EXPECT_EQ(edit->channels[5].stepOn[8], 0);
}

// The caption is one-based: x 0 is step 0, shown as "1", and 4799 is step 31, shown as "32".
TEST_F(Grid, MouseMoveShowsTheStepNumber) {
  edit->gridRow[1].userMouseMove(0, 0, 10);
  EXPECT_EQ(edit->stepNumberLabel.caption(), "1");
  edit->gridRow[1].userMouseMove(0, 4799, 10);
  EXPECT_EQ(edit->stepNumberLabel.caption(), "32");
}

// Clear Grid zeroes both arrays and redraws each row. A channel's Active flag and playback are
// left as they were.
TEST_F(Grid, ClearGridEmptiesEveryRowAndNothingElse) {
  channelWithSteps(3, {0, 7});
  edit->playButton.click();
  edit->grid.clearGrid();
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(edit->channels[c].stepOn, (std::array<std::int16_t, kSteps>{}));
    EXPECT_EQ(edit->channels[c].stepX, (std::array<std::int16_t, kSteps>{}));
    EXPECT_EQ(edit->gridRow[c].drawing().front().kind, DrawOp::Clear);
    EXPECT_EQ(edit->gridRow[c].drawing().size(), 33u);  // background and 32 step lines
  }
  EXPECT_EQ(edit->channels[3].active, kTrue);
  EXPECT_EQ(edit->playButton.caption(), "Stop");
}

// Play and Store stay enabled while at least one channel is active. They are disabled only when
// the last one is unchecked.
TEST_F(Grid, UncheckingTheLastActiveChannelDisablesPlayAndStore) {
  edit->channelSwitch[0].userClick();
  edit->channelSwitch[4].userClick();
  EXPECT_TRUE(edit->playButton.enabled());
  edit->channelSwitch[0].userClick();
  EXPECT_TRUE(edit->storeButton.enabled());
  edit->channelSwitch[4].userClick();
  EXPECT_FALSE(edit->playButton.enabled());
  EXPECT_FALSE(edit->storeButton.enabled());
}

// Being checked is not enough: a channel with an empty sound path stays inactive.
TEST_F(Grid, ACheckedChannelWithoutASoundIsNotActive) {
  edit->channels[6].soundPath.clear();
  edit->channelSwitch[6].setValue(1);
  EXPECT_EQ(edit->channels[6].active, kFalse);
  EXPECT_FALSE(edit->playButton.enabled());
}

TEST_F(Grid, EmptyRowHasDarkBarLinesEveryEighthStep) {
  const auto& ops = edit->gridRow[0].drawing();
  ASSERT_EQ(ops.size(), 33u);
  for (int i = 1; i <= 32; ++i) {
    EXPECT_EQ(ops[i].x1, 150 * i);
    EXPECT_EQ(ops[i].outline, i % 8 == 0 ? 0x202020u : 0x808080u) << i;
  }
}

// At tx 15 the step width is 150, the row height 210, the row pitch 270 and the width 32 × 150 =
// 4800. At tx 12 every value scales by 12/15.
struct LayoutCase {
  double tx, ty;
  int stepWidth, rowHeight, rowPitch, width;
};

class RowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RowLayout, RowsFollowTheScreenRatio) {
  const LayoutCase c = GetParam();
  FakePlatform platform;
  auto engine = AudioEngine::offline();
  Edit edit(platform, *engine, c.tx, c.ty);
  edit.shell.startUp();
  EXPECT_EQ(edit.stepWidth, c.stepWidth);
  for (int i = 0; i < kChannels; ++i) {
    EXPECT_EQ(edit.gridRow[i].top(), i * c.rowPitch) << i;
    EXPECT_EQ(edit.gridRow[i].height(), c.rowHeight);
    EXPECT_EQ(edit.gridRow[i].width(), c.width);
    // A separator lies ty below its row's bottom. Row 1 at tx 15 gives 270 + 210 + 15 = 495.
    EXPECT_EQ(edit.rowSeparator[i].y1(), i * c.rowPitch + c.rowHeight + static_cast<int>(c.ty));
    // Choosers start at a fixed 855 at both ratios and step by the row pitch. Each switch sits 20
    // below its chooser.
    EXPECT_EQ(edit.soundChooser[i].top(), 855 + i * c.rowPitch);
    EXPECT_EQ(edit.channelSwitch[i].top(), 855 + i * c.rowPitch + 20);
  }
  // At tx 15 this is 7 × 270 + 210 + 15 + 30 = 2145.
  EXPECT_EQ(edit.gridPanel.height(), edit.rowSeparator[7].y1() + 30);
}

INSTANTIATE_TEST_SUITE_P(Ratios, RowLayout,
                         ::testing::Values(LayoutCase{15, 15, 150, 210, 270, 4800},
                                           LayoutCase{12, 12, 120, 168, 216, 3840}),
                         [](const auto& info) {
                           // The test name is taken from the whole tx, giving Twips15 and Twips12.
                           return "Twips" + std::to_string(static_cast<int>(info.param.tx));
                         });

TEST(RowLayoutPress, APressBeyondTheThirtyTwoCellsChangesNothing) {
  FakePlatform platform;
  auto engine = AudioEngine::offline();
  Edit edit(platform, *engine, 15.04, 15.04);  // 10 x tx rounds down: a 33rd cell begins
  edit.shell.startUp();
  ASSERT_EQ(edit.stepWidth, 150);
  // This check makes sure the press at 4805 falls inside the row, in the 33rd cell, so an
  // unchanged row means the press was ignored rather than missed.
  ASSERT_GT(edit.gridRow[0].width(), 32 * 150 + 5);
  auto& row = edit.gridRow[0];
  row.userMouseDown(kLeftButton, 32 * 150 + 5, 10);
  row.userMouseUp(kLeftButton, 32 * 150 + 5, 10);
  EXPECT_EQ(edit.channels[0].stepOn, (std::array<std::int16_t, kSteps>{}));
}

}  // namespace
}  // namespace ry::test
