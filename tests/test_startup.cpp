// The state after startup, "Initialize..." after edits, and "Exit".
#include <gtest/gtest.h>

#include "kit/Kit.h"
#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Startup = EditFixture;

TEST_F(Startup, WindowComesUpWithItsDefaults) {
  const Edit& e = *edit;
  // The BPM caption carries a leading space, which the clock tests show for two- and three-digit
  // values alike.
  EXPECT_EQ(e.bpmDisplay.caption(), " 120");
  EXPECT_EQ(e.stepTicks, 250);
  // Slider value 250 gives 500 - 250 = 250 ticks a step, which is 120 BPM.
  EXPECT_EQ(e.tempoSlider.value(), 250);
  EXPECT_EQ(e.wavesPath, "/opt/rytmora/bin/waves/");
  // Slot s is labelled with bank A for s below 8 and B above, followed by s % 8 + 1, so index 5 is
  // "A 6" and index 8 is "B 1".
  const char* captions[] = {"A 1", "A 2", "A 3", "A 4", "A 5", "A 6", "A 7", "A 8",
                            "B 1", "B 2", "B 3", "B 4", "B 5", "B 6", "B 7", "B 8"};
  for (int s = 0; s < kSlots; ++s) {
    EXPECT_EQ(e.slotButton[s].caption(), captions[s]);
    EXPECT_FALSE(e.slotButton[s].enabled());
    EXPECT_EQ(e.slotButton[s].backColor(), kWhite);
  }
  // These are each channel's default entries in the sound list; they set the chooser, the
  // channel's path, its sound index and the sample loaded into its voice alike.
  const int sounds[] = {5, 0, 8, 9, 10, 11, 12, 13};
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(e.soundChooser[c].listIndex(), sounds[c]);
    EXPECT_EQ(e.soundChooser[c].listCount(), 21);
    EXPECT_EQ(e.channels[c].soundPath, e.wavesPath + kit::longName(sounds[c]));
    EXPECT_EQ(e.channels[c].soundIndex, sounds[c]);
    EXPECT_TRUE(e.channelSwitch[c].enabled());
    EXPECT_EQ(e.channelSwitch[c].value(), 0);
    EXPECT_EQ(e.channels[c].active, kFalse);
    // Each channel voice exists at startup, already loaded with the sample data of its default
    // sound.
    ASSERT_TRUE(e.channelVoices[c]);
    EXPECT_EQ(e.channelVoices[c]->size(), kit::sampleData(sounds[c]).size());
  }
  EXPECT_FALSE(e.playButton.enabled());
  EXPECT_FALSE(e.storeButton.enabled());
  EXPECT_EQ(e.playButton.caption(), "Play");
  EXPECT_FALSE(e.stepTimer.enabled());
  EXPECT_TRUE(e.playModeOption[0].value());
  ASSERT_EQ(e.padSoundItems.size(), 21u);
  EXPECT_EQ(e.padSoundItems[12]->caption(), "05 COWBELL");
  EXPECT_EQ(e.padButton[15].caption(), "Pad 16");
  EXPECT_EQ(e.padLabel[0].caption(), "Kick 1");
  EXPECT_EQ(e.padLabel[8].caption(), "Cl. HH");
  EXPECT_EQ(e.padLabel[15].caption(), "R. Ride");
  // All 21 pad sounds start mapped to themselves.
  for (int k = 0; k < 21; ++k) EXPECT_EQ(e.padMap[k], k);
}

TEST_F(Startup, DeviceListMirrorsTheEnumeration) {
  EXPECT_EQ(edit->deviceChooser.items(), edit->deviceNames);
  // With no devices, the chooser has nothing selected (-1); otherwise the first device is chosen.
  EXPECT_EQ(edit->deviceChooser.listIndex(), edit->deviceNames.empty() ? -1 : 0);
}

// The setup touches steps, tempo, volume, slots, the song list, play mode, the name, a sound, a
// pad mapping and the file label, so one Initialize shows which it resets and which it keeps.
TEST_F(Startup, InitializeResetsTheEditorButLeavesTheControlsItShould) {
  channelWithSteps(0, {0, 4});
  edit->tempoSlider.setValue(100);
  edit->volumeSlider[0].setValue(-500);
  edit->slotButton[2].click();  // store into slot 2
  edit->addButton.click();
  edit->playModeOption[1].setValue(true);  // recalls slot 2 through the list
  edit->patternNameBox.setText("groove");
  edit->soundChooser[1].setListIndex(3);
  edit->currentPad = 4;
  // The pad sound item 12 click remaps pad 4, which Initialize must undo below.
  edit->pads.padSoundItemClick(12);
  edit->fileNameLabel.setCaption("last.drm");

  edit->initializeItem.click();

  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(edit->channels[c].stepOn, (std::array<std::int16_t, kSteps>{}));
  }
  EXPECT_EQ(edit->songList.listCount(), 0);
  for (int s = 0; s < kSlots; ++s) {
    EXPECT_EQ(edit->patternSlots[s].stored, kFalse);
    EXPECT_EQ(edit->slotButton[s].backColor(), kWhite);
    EXPECT_FALSE(edit->slotButton[s].enabled());
  }
  EXPECT_EQ(edit->wavesPath, "/opt/rytmora/bin");
  // Chooser 1 returns to index 0, and pad 4 returns to "Snare 1" with its identity mapping.
  EXPECT_EQ(edit->soundChooser[1].listIndex(), 0);
  EXPECT_EQ(edit->padLabel[4].caption(), "Snare 1");
  EXPECT_EQ(edit->padMap[4], 4);
  // Left alone:
  EXPECT_EQ(edit->tempoSlider.value(), 100);
  EXPECT_EQ(edit->volumeSlider[0].value(), -500);
  EXPECT_EQ(edit->channelSwitch[0].value(), 1);
  // Channel 0 stays switched on, and its sound is chosen again after the reset.
  EXPECT_EQ(edit->channels[0].active, kTrue);  // checked, and its sound chosen again
  EXPECT_TRUE(edit->playButton.enabled());
  EXPECT_EQ(edit->patternNameBox.text(), "groove");
  // The current-slot label still shows slot index 2 as "A 3".
  EXPECT_EQ(edit->currentSlotLabel.caption(), "A 3");
  EXPECT_TRUE(edit->playModeOption[1].value());
  EXPECT_EQ(edit->fileNameLabel.caption(), "last.drm");
}

// Exit quits once and shows no message box, even with nothing saved.
TEST_F(Startup, ExitEndsTheProgramWithoutAQuestion) {
  edit->exitItem.click();
  EXPECT_EQ(platform.quits, 1);
  EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace ry::test
