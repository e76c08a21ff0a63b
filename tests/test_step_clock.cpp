// The step clock: tempo and BPM label, when steps fire, the cursor, Play/Stop, and song mode.
#include <gtest/gtest.h>

#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Clock = EditFixture;

TEST_F(Clock, TempoSliderSetsStepTicksAndTheBpmLabel) {
  struct Row {
    int slider, stepTicks;
    const char* label;
  };
  const Row rows[] = {{-400, 900, " 33"}, {0, 500, " 60"},    {200, 300, " 100"},
                      {250, 250, " 120"}, {340, 160, " 187"}, {350, 150, " 200"}};
  for (const Row& r : rows) {
    edit->HScroll2.setValue(r.slider);
    EXPECT_EQ(edit->StepTicks, r.stepTicks) << r.slider;
    EXPECT_EQ(edit->Label3.caption(), r.label) << r.slider;
  }
}

TEST_F(Clock, FirstPlayFiresStepZeroOnThe250thTick) {
  channelWithSteps(1, {0});
  edit->PlayCommand.userClick();
  EXPECT_EQ(edit->PlayCommand.caption(), "Stop");
  EXPECT_TRUE(edit->Hitime1.enabled());
  const auto& kick = *edit->ChannelVoices[1];
  ticks(249);
  EXPECT_EQ(kick.playCalls(), 0);
  EXPECT_EQ(edit->Curs.x1(), -150);
  ticks(1);
  EXPECT_EQ(kick.playCalls(), 1);
  EXPECT_EQ(edit->StepIndex, 1);
  EXPECT_EQ(edit->Curs.x1(), 0);
  ticks(250 * 5);
  EXPECT_EQ(edit->Curs.x1(), 150 * 5);
  EXPECT_EQ(kick.playCalls(), 1);  // only step 0 is set
}

TEST_F(Clock, StopMidStepKeepsTheTickCount) {
  channelWithSteps(1, {0, 1});
  edit->PlayCommand.click();
  ticks(250 + 100);
  edit->PlayCommand.click();
  EXPECT_EQ(edit->PlayCommand.caption(), "Play");
  EXPECT_FALSE(edit->Hitime1.enabled());
  EXPECT_EQ(edit->TickCount, 100);
  EXPECT_EQ(edit->StepIndex, 0);
  EXPECT_EQ(edit->Curs.x1(), 0);  // stays where it last was
  const int before = edit->ChannelVoices[1]->playCalls();
  edit->PlayCommand.click();
  ticks(149);
  EXPECT_EQ(edit->ChannelVoices[1]->playCalls(), before);
  ticks(1);
  EXPECT_EQ(edit->ChannelVoices[1]->playCalls(), before + 1);
}

TEST_F(Clock, ATempoRaisedPastTheCountFiresOnTheFirstTick) {
  channelWithSteps(1, {0});
  edit->PlayCommand.click();
  ticks(200);
  edit->PlayCommand.click();
  edit->HScroll2.setValue(350);  // 150 ticks a step
  edit->PlayCommand.click();
  ticks(1);
  EXPECT_EQ(edit->ChannelVoices[1]->playCalls(), 1);
}

TEST_F(Clock, ATempoChangeMidStepActsOnTheNextComparison) {
  channelWithSteps(1, {0, 1});
  edit->PlayCommand.click();
  ticks(250);  // step 0
  ticks(100);
  edit->HScroll2.setValue(400 - 100);  // 200 ticks a step
  ticks(99);
  EXPECT_EQ(edit->StepIndex, 1);
  ticks(1);
  EXPECT_EQ(edit->StepIndex, 2);
}

TEST_F(Clock, StepsPlayOnlyActiveChannelsAndCarryTheirTickTime) {
  channelWithSteps(2, {0});
  edit->grid.ToggleStep(3, 75, 0);  // set, but the channel is not ticked
  edit->PlayCommand.click();
  ticks(250);
  EXPECT_EQ(edit->ChannelVoices[2]->playCalls(), 1);
  EXPECT_EQ(edit->ChannelVoices[3]->playCalls(), 0);
}

TEST_F(Clock, PatternModeRepeats) {
  channelWithSteps(0, {0});
  edit->PlayCommand.click();
  ticks(250 * 32);
  EXPECT_EQ(edit->StepIndex, 0);
  EXPECT_EQ(edit->Curs.x1(), 4650);  // step 31 just fired
  ticks(1);
  EXPECT_EQ(edit->Curs.x1(), -150);
  ticks(249);
  EXPECT_EQ(edit->ChannelVoices[0]->playCalls(), 2);
  EXPECT_TRUE(edit->Hitime1.enabled());
}

TEST_F(Clock, SongModeWithAnEmptyListPlaysOncePassAndStops) {
  channelWithSteps(0, {0});
  edit->Mode[1].userClick();
  edit->PlayCommand.click();
  ticks(250 * 32);
  EXPECT_EQ(edit->PlayCommand.caption(), "Play");
  EXPECT_FALSE(edit->Hitime1.enabled());
  ticks(250);
  EXPECT_EQ(edit->ChannelVoices[0]->playCalls(), 1);
}

class Song : public EditFixture {
 protected:
  // Slot 0: channel 0 at 120 BPM; slot 1: channel 1 at 150 ticks a step. List: 0, 1.
  void SetUp() override {
    EditFixture::SetUp();
    channelWithSteps(0, {0});
    edit->PatBut[0].click();
    edit->AddBut.click();
    edit->StoreBut.click();
    edit->grid.ClearGrid();
    edit->Check1[0].setValue(0);
    channelWithSteps(1, {0});
    edit->HScroll2.setValue(350);
    edit->PatBut[1].click();
    edit->AddBut.click();
    edit->Mode[1].userClick();  // selects entry 0: slot 0 is recalled
  }
};

TEST_F(Song, PlaysEachEntryThenStopsAndRecallsTheFirst) {
  EXPECT_EQ(edit->CurrentSlot, 0);
  EXPECT_EQ(edit->StepTicks, 250);
  edit->PlayCommand.click();
  ticks(250 * 32);
  EXPECT_EQ(edit->SongPosition, 1);
  EXPECT_EQ(edit->CurrentSlot, 1);
  EXPECT_EQ(edit->StepTicks, 150);
  EXPECT_EQ(edit->Check1[1].value(), 1);
  ticks(150 * 32);
  EXPECT_EQ(edit->PlayCommand.caption(), "Play");
  EXPECT_FALSE(edit->Hitime1.enabled());
  EXPECT_EQ(edit->CurrentSlot, 0);
  EXPECT_EQ(edit->StepTicks, 250);
  EXPECT_EQ(edit->List1.listIndex(), 0);
}

TEST_F(Song, StopRecallsTheFirstEntry) {
  edit->PlayCommand.click();
  ticks(250 * 32 + 10);
  ASSERT_EQ(edit->CurrentSlot, 1);
  edit->PlayCommand.click();
  EXPECT_EQ(edit->CurrentSlot, 0);
  EXPECT_EQ(edit->PlayCommand.caption(), "Play");
}

TEST_F(Song, EveryEndOfASongStopsTheRecorderOnceRecordingStarted) {
  edit->Recording = kTrue;
  edit->RecBut.setEnabled(false);
  edit->StopRec.setEnabled(true);
  edit->PlayCommand.click();
  ticks(250 * 32 + 150 * 32);
  EXPECT_TRUE(edit->RecBut.enabled());
  EXPECT_FALSE(edit->StopRec.enabled());
  EXPECT_EQ(edit->RecBut.backColor(), kWhite);
}

TEST_F(Song, ClearListDuringASongEndsItAfterThisPass) {
  edit->PlayCommand.click();
  ticks(100);
  edit->Command1.click();
  ticks(250 * 32);
  EXPECT_EQ(edit->PlayCommand.caption(), "Play");
}

TEST_F(Song, SelectingAnEntryWhileASongPlaysRecallsItAtOnce) {
  edit->PlayCommand.click();
  ticks(100);
  edit->List1.userSelect(1);
  EXPECT_EQ(edit->CurrentSlot, 1);
  EXPECT_EQ(edit->SongPosition, 0);  // the song goes on from its own position
}

}  // namespace
}  // namespace ry::test
