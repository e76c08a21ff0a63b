// The step clock: tempo and BPM label, when steps fire, the cursor, Play/Stop, and song mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Clock = EditFixture;

// stepTicks is 500 minus the slider value, and the label is 30000 / stepTicks with the fraction
// dropped: slider 340 gives 160 ticks, 30000 / 160 = 187.5, shown as " 187".
TEST_F(Clock, TempoSliderSetsStepTicksAndTheBpmLabel) {
  struct Row {
    int slider, stepTicks;
    const char* label;
  };
  const Row rows[] = {{-400, 900, " 33"}, {0, 500, " 60"},    {200, 300, " 100"},
                      {250, 250, " 120"}, {340, 160, " 187"}, {350, 150, " 200"}};
  for (const Row& r : rows) {
    edit->tempoSlider.setValue(r.slider);
    EXPECT_EQ(edit->stepTicks, r.stepTicks) << r.slider;
    EXPECT_EQ(edit->bpmDisplay.caption(), r.label) << r.slider;
  }
}

// The tick count starts at 0, and a step fires when the count reaches stepTicks; the step index
// then moves on, and the cursor goes to 150 times the step that fired.
TEST_F(Clock, FirstPlayFiresStepZeroOnThe250thTick) {
  channelWithSteps(1, {0});
  edit->playButton.userClick();
  EXPECT_EQ(edit->playButton.caption(), "Stop");
  EXPECT_TRUE(edit->stepTimer.enabled());
  const auto& kick = *edit->channelVoices[1];
  ticks(249);
  EXPECT_EQ(kick.playCalls(), 0);
  // Before any step has fired, the cursor sits one step left of step 0.
  EXPECT_EQ(edit->stepCursor.x1(), -150);
  ticks(1);
  EXPECT_EQ(kick.playCalls(), 1);
  EXPECT_EQ(edit->stepIndex, 1);
  EXPECT_EQ(edit->stepCursor.x1(), 0);
  // Five more steps move the cursor to step 5, and channel 1 sounds only once because only step 0
  // is set.
  ticks(250 * 5);
  EXPECT_EQ(edit->stepCursor.x1(), 150 * 5);
  EXPECT_EQ(kick.playCalls(), 1);  // only step 0 is set
}

// 350 ticks fire step 0 at 250 and leave 100 counted; Stop sets the step index back to 0 but keeps
// those 100, so after Play step 0 fires again after only 150 more ticks.
TEST_F(Clock, StopMidStepKeepsTheTickCount) {
  channelWithSteps(1, {0, 1});
  edit->playButton.click();
  ticks(250 + 100);
  edit->playButton.click();
  EXPECT_EQ(edit->playButton.caption(), "Play");
  EXPECT_FALSE(edit->stepTimer.enabled());
  EXPECT_EQ(edit->tickCount, 100);
  EXPECT_EQ(edit->stepIndex, 0);
  EXPECT_EQ(edit->stepCursor.x1(), 0);  // stays where it last was
  const int before = edit->channelVoices[1]->playCalls();
  edit->playButton.click();
  ticks(149);
  EXPECT_EQ(edit->channelVoices[1]->playCalls(), before);
  ticks(1);
  EXPECT_EQ(edit->channelVoices[1]->playCalls(), before + 1);
}

// 200 ticks are kept through the stop, and the tempo drops the step to 150 ticks, so on the next
// tick 201 >= 150 fires at once.
TEST_F(Clock, ATempoRaisedPastTheCountFiresOnTheFirstTick) {
  channelWithSteps(1, {0});
  edit->playButton.click();
  ticks(200);
  edit->playButton.click();
  edit->tempoSlider.setValue(350);  // 150 ticks a step
  edit->playButton.click();
  ticks(1);
  EXPECT_EQ(edit->channelVoices[1]->playCalls(), 1);
}

// 100 ticks into step 1, the step becomes 200 ticks; 99 more leave the count at 199, and the next
// tick reaches 200 and fires step 1.
TEST_F(Clock, ATempoChangeMidStepActsOnTheNextComparison) {
  channelWithSteps(1, {0, 1});
  edit->playButton.click();
  ticks(250);  // step 0
  ticks(100);
  edit->tempoSlider.setValue(400 - 100);  // 200 ticks a step
  ticks(99);
  EXPECT_EQ(edit->stepIndex, 1);
  ticks(1);
  EXPECT_EQ(edit->stepIndex, 2);
}

TEST_F(Clock, StepsPlayOnlyActiveChannelsAndCarryTheirTickTime) {
  channelWithSteps(2, {0});
  // The step is set directly in the grid while channel 3 stays switched off, so only channel 2
  // should sound.
  edit->grid.toggleStep(3, 75, 0);  // set, but the channel is not ticked
  edit->playButton.click();
  ticks(250);
  EXPECT_EQ(edit->channelVoices[2]->playCalls(), 1);
  EXPECT_EQ(edit->channelVoices[3]->playCalls(), 0);
}

// A pass is 32 steps: after 32 * 250 ticks, step 31 has fired (cursor 31 * 150 = 4650) and the
// index has wrapped to 0.
TEST_F(Clock, PatternModeRepeats) {
  channelWithSteps(0, {0});
  edit->playButton.click();
  ticks(250 * 32);
  EXPECT_EQ(edit->stepIndex, 0);
  EXPECT_EQ(edit->stepCursor.x1(), 4650);  // step 31 just fired
  ticks(1);
  // The next tick moves the cursor back before step 0 while the timer keeps running, and step 0
  // sounds again after 249 more ticks.
  EXPECT_EQ(edit->stepCursor.x1(), -150);
  ticks(249);
  EXPECT_EQ(edit->channelVoices[0]->playCalls(), 2);
  EXPECT_TRUE(edit->stepTimer.enabled());
}

// In song mode with nothing in the list, one pass plays and then the clock stops, so later ticks
// play nothing.
TEST_F(Clock, SongModeWithAnEmptyListPlaysOncePassAndStops) {
  channelWithSteps(0, {0});
  edit->playModeOption[1].userClick();
  edit->playButton.click();
  ticks(250 * 32);
  EXPECT_EQ(edit->playButton.caption(), "Play");
  EXPECT_FALSE(edit->stepTimer.enabled());
  ticks(250);
  EXPECT_EQ(edit->channelVoices[0]->playCalls(), 1);
}

class Song : public EditFixture {
 protected:
  // Slot 0: channel 0 at 120 BPM; slot 1: channel 1 at 150 ticks a step. List: 0, 1.
  void SetUp() override {
    EditFixture::SetUp();
    channelWithSteps(0, {0});
    edit->slotButton[0].click();
    edit->addButton.click();
    edit->storeButton.click();
    // Clearing the grid and switching channel 0 off leaves slot 1 holding only channel 1, at the
    // faster tempo set next.
    edit->grid.clearGrid();
    edit->channelSwitch[0].setValue(0);
    channelWithSteps(1, {0});
    edit->tempoSlider.setValue(350);
    edit->slotButton[1].click();
    edit->addButton.click();
    edit->playModeOption[1].userClick();  // selects entry 0: slot 0 is recalled
  }
};

// Slot 0 plays its 32 steps at 250 ticks, then slot 1 is recalled with its own 150-tick tempo;
// when that pass ends, the song stops and entry 0 is selected and recalled.
TEST_F(Song, PlaysEachEntryThenStopsAndRecallsTheFirst) {
  EXPECT_EQ(edit->currentSlot, 0);
  EXPECT_EQ(edit->stepTicks, 250);
  edit->playButton.click();
  ticks(250 * 32);
  EXPECT_EQ(edit->songPosition, 1);
  EXPECT_EQ(edit->currentSlot, 1);
  EXPECT_EQ(edit->stepTicks, 150);
  EXPECT_EQ(edit->channelSwitch[1].value(), 1);
  ticks(150 * 32);
  EXPECT_EQ(edit->playButton.caption(), "Play");
  EXPECT_FALSE(edit->stepTimer.enabled());
  EXPECT_EQ(edit->currentSlot, 0);
  EXPECT_EQ(edit->stepTicks, 250);
  EXPECT_EQ(edit->songList.listIndex(), 0);
}

TEST_F(Song, StopRecallsTheFirstEntry) {
  edit->playButton.click();
  // 10 ticks past the first pass, slot 1 is already playing, so Stop visibly moves back to slot 0.
  ticks(250 * 32 + 10);
  ASSERT_EQ(edit->currentSlot, 1);
  edit->playButton.click();
  EXPECT_EQ(edit->currentSlot, 0);
  EXPECT_EQ(edit->playButton.caption(), "Play");
}

// The recording flag and buttons are set by hand to the state recording leaves them in; the end of
// the song must restore them.
TEST_F(Song, EveryEndOfASongStopsTheRecorderOnceRecordingStarted) {
  edit->recording = kTrue;
  edit->recordButton.setEnabled(false);
  edit->stopRecordingButton.setEnabled(true);
  edit->playButton.click();
  ticks(250 * 32 + 150 * 32);
  EXPECT_TRUE(edit->recordButton.enabled());
  EXPECT_FALSE(edit->stopRecordingButton.enabled());
  EXPECT_EQ(edit->recordButton.backColor(), kWhite);
}

// Clearing the list mid-pass does not cut the pass short; the song ends when the pass finishes.
TEST_F(Song, ClearListDuringASongEndsItAfterThisPass) {
  edit->playButton.click();
  ticks(100);
  edit->clearSongListButton.click();
  ticks(250 * 32);
  EXPECT_EQ(edit->playButton.caption(), "Play");
}

TEST_F(Song, SelectingAnEntryWhileASongPlaysRecallsItAtOnce) {
  edit->playButton.click();
  ticks(100);
  edit->songList.userSelect(1);
  EXPECT_EQ(edit->currentSlot, 1);
  EXPECT_EQ(edit->songPosition, 0);  // the song goes on from its own position
}

}  // namespace
}  // namespace ry::test
