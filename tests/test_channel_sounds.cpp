// Channel voices with their sliders and reset, and the drum pads with their menu.
#include <gtest/gtest.h>

#include "kit/Kit.h"
#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Sounds = EditFixture;

TEST_F(Sounds, AfterStartupEveryChannelPlaysAtItsOwnRateWhateverItsSliderShows) {
  EXPECT_EQ(edit->ChannelVoices[0]->size(), kit::sampleData(5).size());
  EXPECT_EQ(kit::dataChunkBytes(5), 2694);
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(edit->SldFrequency[c].value(), 7500);
    EXPECT_EQ(edit->ChannelVoices[c]->frequency(), 0) << c;
    EXPECT_EQ(edit->ChannelVoices[c]->volume(), 0) << c;
  }
}

TEST_F(Sounds, SlidersReachTheVoiceOnlyWhileTheChannelIsActive) {
  struct Case {
    int pitch;
    int frequency;
  };
  edit->SldFrequency[0].setValue(100);  // not active: nothing
  EXPECT_EQ(edit->ChannelVoices[0]->frequency(), 0);
  edit->Check1[0].setValue(1);  // ticking applies nothing either
  EXPECT_EQ(edit->ChannelVoices[0]->frequency(), 0);
  for (const Case& c : {Case{10000, 30000}, Case{100, 300}}) {
    edit->SldFrequency[0].userSetValue(c.pitch);
    EXPECT_EQ(edit->ChannelVoices[0]->frequency(), c.frequency);
  }
  edit->SldVolume[0].userDrag(-2500);
  edit->SldPan[0].userSetValue(4000);
  EXPECT_EQ(edit->ChannelVoices[0]->volume(), -2500);
  EXPECT_EQ(edit->ChannelVoices[0]->pan(), 4000);
}

TEST_F(Sounds, SliderHandlersLetPendingEventsRunBeforeReadingTheValue) {
  edit->Check1[0].setValue(1);
  bool once = false;
  platform.onDoEvents = [&] {
    if (once) return;
    once = true;
    edit->SldVolume[0].setValue(-100);  // an event that ran in the middle
  };
  edit->SldVolume[0].setValue(-2000);
  EXPECT_EQ(edit->ChannelVoices[0]->volume(), -100);
}

TEST_F(Sounds, ResetGivesTheOwnRateOnlyWhenThePitchSliderStoodAt7500) {
  edit->Check1[2].setValue(1);
  edit->sounds.Reset(2);
  EXPECT_EQ(edit->ChannelVoices[2]->frequency(), 0);
  edit->SldFrequency[2].setValue(3000);
  edit->SldVolume[2].setValue(-300);
  edit->ResetPitch[2].userClick();
  EXPECT_EQ(edit->ChannelVoices[2]->frequency(), 22500);
  EXPECT_EQ(edit->ChannelVoices[2]->volume(), 0);
  EXPECT_EQ(edit->SldFrequency[2].value(), 7500);
}

TEST_F(Sounds, ChoosingASoundRebuildsTheVoiceAndAppliesSlidersOfAnActiveChannel) {
  edit->Check1[3].setValue(1);
  edit->SldPan[3].setValue(-10000);
  const auto old = edit->ChannelVoices[3];
  edit->Combo1[3].userSelect(12);
  EXPECT_NE(edit->ChannelVoices[3], old);
  EXPECT_EQ(edit->ChannelVoices[3]->size(), kit::sampleData(12).size());
  EXPECT_EQ(edit->ChannelVoices[3]->pan(), -10000);
  EXPECT_EQ(edit->ChannelVoices[3]->frequency(), 22500);
  EXPECT_EQ(edit->Channels[3].SoundPath, edit->WavesPath + "05 COWBELL");
}

TEST_F(Sounds, AChooserWithoutSelectionSilencesTheChannelAndStopStaysSafe) {
  edit->Check1[5].setValue(1);
  edit->Combo1[5].setListIndex(-1);
  EXPECT_TRUE(edit->Channels[5].SoundPath.empty());
  EXPECT_EQ(edit->Check1[5].value(), 0);
  EXPECT_FALSE(edit->Check1[5].enabled());
  EXPECT_EQ(edit->Channels[5].Active, kFalse);
  ASSERT_TRUE(edit->ChannelVoices[5]);  // keeps its previous voice
  edit->PlayCommand.click();
  edit->PlayCommand.click();
  EXPECT_EQ(edit->PlayCommand.caption(), "Play");
}

using Pads = EditFixture;

TEST_F(Pads, ClickPlaysTheMappedKitVoice) {
  edit->DrumPad[0].userClick();
  EXPECT_EQ(edit->PadVoices[0]->playCalls(), 1);
  EXPECT_EQ(edit->CurrentPad, 0);
}

TEST_F(Pads, RightPressThenMenuItemRelabelsThePad) {
  platform.popupChoice = 12;
  edit->DrumPad[2].userMouseDown(kRightButton);
  EXPECT_EQ(platform.popups, 1);
  EXPECT_EQ(edit->PadVoices[12]->playCalls(), 0);  // no sound on the press
  EXPECT_EQ(edit->LaPad[2].caption(), "Cowbell");
  EXPECT_EQ(edit->PadMap[2], 12);
  EXPECT_EQ(edit->LaPad[3].caption(), "Kick 4");
  edit->DrumPad[2].userClick();
  EXPECT_EQ(edit->PadVoices[12]->playCalls(), 1);
  EXPECT_EQ(edit->PadVoices[2]->playCalls(), 0);
}

TEST_F(Pads, ClosingTheMenuWithoutChoiceChangesOnlyTheCurrentPad) {
  edit->DrumPad[7].userMouseDown(kRightButton);
  EXPECT_EQ(edit->CurrentPad, 7);
  EXPECT_EQ(edit->PadMap[7], 7);
}

TEST_F(Pads, AMapEntryOutsideTheKitPlaysNothing) {
  edit->pads.SetMapEntry(1, 40);
  edit->DrumPad[1].userClick();
  EXPECT_EQ(edit->LaPad[1].caption(), "?");
  for (const auto& v : edit->PadVoices) EXPECT_EQ(v->playCalls(), 0);
}

}  // namespace
}  // namespace ry::test

namespace ry::test {
namespace {

// Renders the offline engine in step with the fake clock, one millisecond at a time.
class Heard : public EditFixture {
 protected:
  void run(int ms) {
    for (int i = 0; i < ms; ++i) {
      ticks(1);
      float frames[48 * 2];
      engine->renderOffline(frames, 48);
      out.insert(out.end(), frames, frames + 96);
    }
  }
  double energy() const {
    double e = 0;
    for (float v : out) e += double(v) * v;
    return e;
  }
  std::vector<float> out;
};

TEST_F(Heard, TwoCrashPadsPressed100msApartSoundOnce) {
  edit->pads.SetMapEntry(0, 13);
  edit->pads.SetMapEntry(1, 13);
  edit->DrumPad[0].userClick();
  run(100);
  edit->DrumPad[1].userClick();
  run(900);
  const auto twice = out;
  const double twiceEnergy = energy();

  out.clear();
  edit->PadVoices[13]->stop();
  edit->PadVoices[13]->setPosition(0);
  run(50);
  out.clear();
  edit->DrumPad[0].userClick();
  run(1000);
  EXPECT_GT(twiceEnergy, 0.0);
  EXPECT_NEAR(twiceEnergy, energy(), twiceEnergy * 0.01);
}

TEST_F(Heard, ALongSoundOnConsecutiveStepsIsNotRestarted) {
  channelWithSteps(7, {0, 1});  // the crash lasts longer than two steps
  edit->PlayCommand.click();
  run(1200);
  edit->PlayCommand.click();
  const double both = energy();

  out.clear();
  edit->grid.ToggleStep(7, 225, 1);  // clear step 1
  edit->TickCount = 0;
  edit->PlayCommand.click();
  run(1200);
  EXPECT_GT(both, 0.0);
  EXPECT_NEAR(both, energy(), both * 0.01);
}

}  // namespace
}  // namespace ry::test
