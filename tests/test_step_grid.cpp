// The step grid through the window: hit test, dots, Clear Grid, the step number, the Active rule,
// and the row layout at two screen ratios.
#include <gtest/gtest.h>

#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Grid = EditFixture;

DrawOp lastOp(const Canvas& row) {
  return row.drawing().back();
}

TEST_F(Grid, ClickSetsTheStepUnderThePressAndDrawsItsDot) {
  struct Case {
    double pressX;
    int step;
    int stepX;
  };
  for (const Case& c : {Case{10, 0, 75}, Case{160, 1, 225}, Case{4799, 31, 4725}}) {
    auto& row = edit->Picture2[2];
    row.userMouseDown(kLeftButton, c.pressX, 50);
    row.userMouseUp(kLeftButton, c.pressX, 50);
    EXPECT_EQ(edit->Channels[2].StepOn[c.step], 1) << c.pressX;
    EXPECT_EQ(edit->Channels[2].StepX[c.step], c.stepX) << c.pressX;
    EXPECT_EQ(lastOp(row), (DrawOp{DrawOp::Circle, c.stepX, 105, 0, 0, 60, kRed, kRed}));
  }
}

TEST_F(Grid, ClickingASetStepClearsItAndKeepsItsX) {
  auto& row = edit->Picture2[0];
  for (int i = 0; i < 2; ++i) {
    row.userMouseDown(kLeftButton, 230, 10);
    row.userMouseUp(kLeftButton, 230, 10);
  }
  EXPECT_EQ(edit->Channels[0].StepOn[1], 0);
  EXPECT_EQ(edit->Channels[0].StepX[1], 225);
  EXPECT_EQ(lastOp(row), (DrawOp{DrawOp::Circle, 225, 105, 0, 0, 60, kLightGrey, kLightGrey}));
}

TEST_F(Grid, PressInOneCellAndReleaseInAnotherTogglesTheFirst) {
  auto& row = edit->Picture2[5];
  row.userMouseDown(kLeftButton, 620, 10);  // step 4
  row.userMouseUp(kLeftButton, 1300, 10);   // over step 8
  EXPECT_EQ(edit->Channels[5].StepOn[4], 1);
  EXPECT_EQ(edit->Channels[5].StepOn[8], 0);
}

TEST_F(Grid, MouseMoveShowsTheStepNumber) {
  edit->Picture2[1].userMouseMove(0, 0, 10);
  EXPECT_EQ(edit->Label1.caption(), "1");
  edit->Picture2[1].userMouseMove(0, 4799, 10);
  EXPECT_EQ(edit->Label1.caption(), "32");
}

TEST_F(Grid, ClearGridEmptiesEveryRowAndNothingElse) {
  channelWithSteps(3, {0, 7});
  edit->PlayCommand.click();
  edit->grid.ClearGrid();
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(edit->Channels[c].StepOn, (std::array<std::int16_t, kSteps>{}));
    EXPECT_EQ(edit->Channels[c].StepX, (std::array<std::int16_t, kSteps>{}));
    EXPECT_EQ(edit->Picture2[c].drawing().front().kind, DrawOp::Clear);
    EXPECT_EQ(edit->Picture2[c].drawing().size(), 33u);  // background and 32 step lines
  }
  EXPECT_EQ(edit->Channels[3].Active, kTrue);
  EXPECT_EQ(edit->PlayCommand.caption(), "Stop");
}

TEST_F(Grid, UncheckingTheLastActiveChannelDisablesPlayAndStore) {
  edit->Check1[0].userClick();
  edit->Check1[4].userClick();
  EXPECT_TRUE(edit->PlayCommand.enabled());
  edit->Check1[0].userClick();
  EXPECT_TRUE(edit->StoreBut.enabled());
  edit->Check1[4].userClick();
  EXPECT_FALSE(edit->PlayCommand.enabled());
  EXPECT_FALSE(edit->StoreBut.enabled());
}

TEST_F(Grid, ACheckedChannelWithoutASoundIsNotActive) {
  edit->Channels[6].SoundPath.clear();
  edit->Check1[6].setValue(1);
  EXPECT_EQ(edit->Channels[6].Active, kFalse);
  EXPECT_FALSE(edit->PlayCommand.enabled());
}

TEST_F(Grid, EmptyRowHasDarkBarLinesEveryEighthStep) {
  const auto& ops = edit->Picture2[0].drawing();
  ASSERT_EQ(ops.size(), 33u);
  for (int i = 1; i <= 32; ++i) {
    EXPECT_EQ(ops[i].x1, 150 * i);
    EXPECT_EQ(ops[i].outline, i % 8 == 0 ? 0x202020u : 0x808080u) << i;
  }
}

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
  edit.shell.Load();
  EXPECT_EQ(edit.StepWidth, c.stepWidth);
  for (int i = 0; i < kChannels; ++i) {
    EXPECT_EQ(edit.Picture2[i].top(), i * c.rowPitch) << i;
    EXPECT_EQ(edit.Picture2[i].height(), c.rowHeight);
    EXPECT_EQ(edit.Picture2[i].width(), c.width);
    EXPECT_EQ(edit.Line1[i].y1(), i * c.rowPitch + c.rowHeight + static_cast<int>(c.ty));
    EXPECT_EQ(edit.Combo1[i].top(), 855 + i * c.rowPitch);
    EXPECT_EQ(edit.Check1[i].top(), 855 + i * c.rowPitch + 20);
  }
  EXPECT_EQ(edit.Picture1.height(), edit.Line1[7].y1() + 30);
}

INSTANTIATE_TEST_SUITE_P(Ratios, RowLayout,
                         ::testing::Values(LayoutCase{15, 15, 150, 210, 270, 4800},
                                           LayoutCase{12, 12, 120, 168, 216, 3840}),
                         [](const auto& info) {
                           return "Twips" + std::to_string(static_cast<int>(info.param.tx));
                         });

TEST(RowLayoutPress, APressBeyondTheThirtyTwoCellsChangesNothing) {
  FakePlatform platform;
  auto engine = AudioEngine::offline();
  Edit edit(platform, *engine, 15.04, 15.04);  // 10 x tx rounds down: a 33rd cell begins
  edit.shell.Load();
  ASSERT_EQ(edit.StepWidth, 150);
  ASSERT_GT(edit.Picture2[0].width(), 32 * 150 + 5);
  auto& row = edit.Picture2[0];
  row.userMouseDown(kLeftButton, 32 * 150 + 5, 10);
  row.userMouseUp(kLeftButton, 32 * 150 + 5, 10);
  EXPECT_EQ(edit.Channels[0].StepOn, (std::array<std::int16_t, kSteps>{}));
}

}  // namespace
}  // namespace ry::test
