// Channel voices with their sliders and reset, and the drum pads with their menu.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/Kit.h"
#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Sounds = EditFixture;

// Right after startup each voice has frequency 0 and volume 0, even though each pitch slider reads
// 7500. Channel 0 holds kit sound 5's samples.
TEST_F(Sounds, AfterStartupEveryChannelPlaysAtItsOwnRateWhateverItsSliderShows) {
  EXPECT_EQ(edit->channelVoices[0]->size(), kit::sampleData(5).size());
  EXPECT_EQ(kit::dataChunkBytes(5), 2694);
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(edit->pitchSlider[c].value(), 7500);
    EXPECT_EQ(edit->channelVoices[c]->frequency(), 0) << c;
    EXPECT_EQ(edit->channelVoices[c]->volume(), 0) << c;
  }
}

// A slider set from code on an inactive channel leaves the voice alone, and ticking the switch
// applies nothing. Only slider events after that reach the voice.
TEST_F(Sounds, SlidersReachTheVoiceOnlyWhileTheChannelIsActive) {
  struct Case {
    int pitch;
    int frequency;
  };
  edit->pitchSlider[0].setValue(100);  // not active: nothing
  EXPECT_EQ(edit->channelVoices[0]->frequency(), 0);
  edit->channelSwitch[0].setValue(1);  // ticking applies nothing either
  EXPECT_EQ(edit->channelVoices[0]->frequency(), 0);
  // Frequency is three times the pitch value in each case: 10000 gives 30000, and 100 gives 300.
  for (const Case& c : {Case{10000, 30000}, Case{100, 300}}) {
    edit->pitchSlider[0].userSetValue(c.pitch);
    EXPECT_EQ(edit->channelVoices[0]->frequency(), c.frequency);
  }
  edit->volumeSlider[0].userDrag(-2500);
  edit->panSlider[0].userSetValue(4000);
  EXPECT_EQ(edit->channelVoices[0]->volume(), -2500);
  EXPECT_EQ(edit->channelVoices[0]->pan(), 4000);
}

// The handler yields to pending events before it reads the slider. A value set by an event during
// that yield therefore beats the value that started the handler.
TEST_F(Sounds, SliderHandlersLetPendingEventsRunBeforeReadingTheValue) {
  edit->channelSwitch[0].setValue(1);
  bool once = false;
  platform.onDoEvents = [&] {
    // The flag stops the nested setValue from running this hook again.
    if (once) return;
    once = true;
    edit->volumeSlider[0].setValue(-100);  // an event that ran in the middle
  };
  edit->volumeSlider[0].setValue(-2000);
  // The voice gets -100, not -2000, because it receives the slider's value as read after the
  // yield.
  EXPECT_EQ(edit->channelVoices[0]->volume(), -100);
}

// Reset moves the pitch slider to 7500, and a scroll bar raises change only on a real change. From
// 7500 nothing reaches the voice and frequency stays 0. From 3000 the move applies 3 × 7500 =
// 22500.
TEST_F(Sounds, ResetGivesTheOwnRateOnlyWhenThePitchSliderStoodAt7500) {
  edit->channelSwitch[2].setValue(1);
  edit->sounds.resetChannel(2);
  EXPECT_EQ(edit->channelVoices[2]->frequency(), 0);
  edit->pitchSlider[2].setValue(3000);
  edit->volumeSlider[2].setValue(-300);
  edit->resetButton[2].userClick();
  EXPECT_EQ(edit->channelVoices[2]->frequency(), 22500);
  EXPECT_EQ(edit->channelVoices[2]->volume(), 0);
  EXPECT_EQ(edit->pitchSlider[2].value(), 7500);
}

// Selecting sound 12 replaces the voice object and loads kit sound 12's samples. Since channel 3
// is active, its pan and the pitch 7500 are applied, giving frequency 22500.
TEST_F(Sounds, ChoosingASoundRebuildsTheVoiceAndAppliesSlidersOfAnActiveChannel) {
  edit->channelSwitch[3].setValue(1);
  edit->panSlider[3].setValue(-10000);
  const auto old = edit->channelVoices[3];
  edit->soundChooser[3].userSelect(12);
  EXPECT_NE(edit->channelVoices[3], old);
  EXPECT_EQ(edit->channelVoices[3]->size(), kit::sampleData(12).size());
  EXPECT_EQ(edit->channelVoices[3]->pan(), -10000);
  EXPECT_EQ(edit->channelVoices[3]->frequency(), 22500);
  EXPECT_EQ(edit->channels[3].soundPath, edit->wavesPath + "05 COWBELL");
}

// setListIndex(-1) still raises the chooser's click. That click clears the path, switches the
// channel off, disables the switch and marks the channel inactive.
TEST_F(Sounds, AChooserWithoutSelectionSilencesTheChannelAndStopStaysSafe) {
  edit->channelSwitch[5].setValue(1);
  edit->soundChooser[5].setListIndex(-1);
  EXPECT_TRUE(edit->channels[5].soundPath.empty());
  EXPECT_EQ(edit->channelSwitch[5].value(), 0);
  EXPECT_FALSE(edit->channelSwitch[5].enabled());
  EXPECT_EQ(edit->channels[5].active, kFalse);
  // The previous voice object stays in place, so Play and then Stop have a voice to act on.
  ASSERT_TRUE(edit->channelVoices[5]);  // keeps its previous voice
  edit->playButton.click();
  edit->playButton.click();
  EXPECT_EQ(edit->playButton.caption(), "Play");
}

using Pads = EditFixture;

// With the default map, pad 0 plays voice 0 and becomes the current pad.
TEST_F(Pads, ClickPlaysTheMappedKitVoice) {
  edit->padButton[0].userClick();
  EXPECT_EQ(edit->padVoices[0]->playCalls(), 1);
  EXPECT_EQ(edit->currentPad, 0);
}

// The right press opens the popup once, and the fake platform picks item 12. Pad 2 is remapped to
// sound 12 and relabelled without sounding, and pad 3 keeps its label.
TEST_F(Pads, RightPressThenMenuItemRelabelsThePad) {
  platform.popupChoice = 12;
  edit->padButton[2].userMouseDown(kRightButton);
  EXPECT_EQ(platform.popups, 1);
  EXPECT_EQ(edit->padVoices[12]->playCalls(), 0);  // no sound on the press
  EXPECT_EQ(edit->padLabel[2].caption(), "Cowbell");
  EXPECT_EQ(edit->padMap[2], 12);
  EXPECT_EQ(edit->padLabel[3].caption(), "Kick 4");
  // The click goes through the map, so voice 12 plays and voice 2 does not.
  edit->padButton[2].userClick();
  EXPECT_EQ(edit->padVoices[12]->playCalls(), 1);
  EXPECT_EQ(edit->padVoices[2]->playCalls(), 0);
}

// With no popupChoice set, the menu closes without a pick. The press still makes pad 7 current,
// but its map entry stays 7.
TEST_F(Pads, ClosingTheMenuWithoutChoiceChangesOnlyTheCurrentPad) {
  edit->padButton[7].userMouseDown(kRightButton);
  EXPECT_EQ(edit->currentPad, 7);
  EXPECT_EQ(edit->padMap[7], 7);
}

// Sound 40 lies outside the kit, so the label shows ? and no voice plays.
TEST_F(Pads, AMapEntryOutsideTheKitPlaysNothing) {
  edit->pads.setPadSound(1, 40);
  edit->padButton[1].userClick();
  EXPECT_EQ(edit->padLabel[1].caption(), "?");
  for (const auto& v : edit->padVoices) EXPECT_EQ(v->playCalls(), 0);
}

TEST_F(Pads, BuildingThePadVoicesGivesEachKitSoundAFreshVoiceAndEachPadItsOwnSound) {
  // Pads moved to other sounds, and a pad voice worn by a press: the build starts them over.
  edit->pads.setPadSound(0, 13);
  edit->pads.setPadSound(5, 40);
  // The press leaves a play call on voice 3. After the build, that slot holds a different object
  // with no calls.
  edit->padButton[3].userClick();
  const auto worn = edit->padVoices[3];
  edit->sounds.buildPadVoicesAndLabels();
  for (int k = 0; k < kKitSize; ++k) {
    const auto& voice = edit->padVoices[k];
    ASSERT_TRUE(voice) << k;
    const auto kitData = kit::sampleData(k);
    EXPECT_TRUE(
        std::equal(voice->data().begin(), voice->data().end(), kitData.begin(), kitData.end()))
        << "voice " << k << " holds kit sound " << k;
    EXPECT_EQ(edit->padMap[k], k);
    if (k < kPads) {
      EXPECT_EQ(edit->padLabel[k].caption(), kit::shortName(k)) << k;
    }
  }
  EXPECT_NE(edit->padVoices[3], worn);
  EXPECT_EQ(edit->padVoices[3]->playCalls(), 0);
}

}  // namespace
}  // namespace ry::test

namespace ry::test {
namespace {

// Renders the offline engine in step with the fake clock, one millisecond at a time.
class Heard : public EditFixture {
 protected:
  // Each loop advances the fake clock 1 ms, then renders 48 stereo frames (96 floats), so the
  // audio keeps pace with the ticks.
  void run(int ms) {
    for (int i = 0; i < ms; ++i) {
      ticks(1);
      float frames[48 * 2];
      engine->renderOffline(frames, 48);
      out.insert(out.end(), frames, frames + 96);
    }
  }
  // Sum of squared samples over all of out, used to compare what two runs let be heard.
  double energy() const {
    double e = 0;
    for (float v : out) e += double(v) * v;
    return e;
  }
  std::vector<float> out;
};

// Pads 0 and 1 both map to sound 13, so they share voice 13. Over 1000 ms, the two presses must
// carry the same energy, within 1%, as a single press.
TEST_F(Heard, TwoCrashPadsPressed100msApartSoundOnce) {
  edit->pads.setPadSound(0, 13);
  edit->pads.setPadSound(1, 13);
  edit->padButton[0].userClick();
  run(100);
  edit->padButton[1].userClick();
  run(900);
  const auto twice = out;
  const double twiceEnergy = energy();

  out.clear();
  // The voice is stopped and rewound, then 50 ms are rendered and thrown away before the reference
  // press.
  edit->padVoices[13]->stop();
  edit->padVoices[13]->setPosition(0);
  run(50);
  out.clear();
  edit->padButton[0].userClick();
  run(1000);
  EXPECT_GT(twiceEnergy, 0.0);
  EXPECT_NEAR(twiceEnergy, energy(), twiceEnergy * 0.01);
}

// Hits on steps 0 and 1 must sound like a hit on step 0 alone, within 1%. The step-1 hit does not
// restart the voice, which is still sounding.
TEST_F(Heard, ALongSoundOnConsecutiveStepsIsNotRestarted) {
  channelWithSteps(7, {0, 1});  // the crash lasts longer than two steps
  edit->playButton.click();
  run(1200);
  edit->playButton.click();
  const double both = energy();

  out.clear();
  edit->grid.toggleStep(7, 225, 1);  // clear step 1
  // Resetting tickCount makes the second play start from the same step as the first.
  edit->tickCount = 0;
  edit->playButton.click();
  run(1200);
  EXPECT_GT(both, 0.0);
  EXPECT_NEAR(both, energy(), both * 0.01);
}

}  // namespace
}  // namespace ry::test
