// The state after startup, "Initialize..." after edits, and "Exit".
#include <gtest/gtest.h>

#include "kit/Kit.h"
#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Startup = EditFixture;

TEST_F(Startup, WindowComesUpWithItsDefaults) {
  const Edit& e = *edit;
  EXPECT_EQ(e.Label3.caption(), " 120");
  EXPECT_EQ(e.StepTicks, 250);
  EXPECT_EQ(e.HScroll2.value(), 250);
  EXPECT_EQ(e.WavesPath, "/opt/rytmora/bin/waves/");
  const char* captions[] = {"A 1", "A 2", "A 3", "A 4", "A 5", "A 6", "A 7", "A 8",
                            "B 1", "B 2", "B 3", "B 4", "B 5", "B 6", "B 7", "B 8"};
  for (int s = 0; s < kSlots; ++s) {
    EXPECT_EQ(e.PatBut[s].caption(), captions[s]);
    EXPECT_FALSE(e.PatBut[s].enabled());
    EXPECT_EQ(e.PatBut[s].backColor(), kWhite);
  }
  const int sounds[] = {5, 0, 8, 9, 10, 11, 12, 13};
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(e.Combo1[c].listIndex(), sounds[c]);
    EXPECT_EQ(e.Combo1[c].listCount(), 21);
    EXPECT_EQ(e.Channels[c].SoundPath, e.WavesPath + kit::longName(sounds[c]));
    EXPECT_EQ(e.Channels[c].SoundIndex, sounds[c]);
    EXPECT_TRUE(e.Check1[c].enabled());
    EXPECT_EQ(e.Check1[c].value(), 0);
    EXPECT_EQ(e.Channels[c].Active, kFalse);
    ASSERT_TRUE(e.ChannelVoices[c]);
    EXPECT_EQ(e.ChannelVoices[c]->size(), kit::sampleData(sounds[c]).size());
  }
  EXPECT_FALSE(e.PlayCommand.enabled());
  EXPECT_FALSE(e.StoreBut.enabled());
  EXPECT_EQ(e.PlayCommand.caption(), "Play");
  EXPECT_FALSE(e.Hitime1.enabled());
  EXPECT_TRUE(e.Mode[0].value());
  ASSERT_EQ(e.Drumx.size(), 21u);
  EXPECT_EQ(e.Drumx[12]->caption(), "05 COWBELL");
  EXPECT_EQ(e.DrumPad[15].caption(), "Pad 16");
  EXPECT_EQ(e.LaPad[0].caption(), "Kick 1");
  EXPECT_EQ(e.LaPad[8].caption(), "Cl. HH");
  EXPECT_EQ(e.LaPad[15].caption(), "R. Ride");
  for (int k = 0; k < 21; ++k) EXPECT_EQ(e.PadMap[k], k);
}

TEST_F(Startup, DeviceListMirrorsTheEnumeration) {
  EXPECT_EQ(edit->cmbDevices.items(), edit->DeviceNames);
  EXPECT_EQ(edit->cmbDevices.listIndex(), edit->DeviceNames.empty() ? -1 : 0);
}

TEST_F(Startup, InitializeResetsTheEditorButLeavesTheControlsItShould) {
  channelWithSteps(0, {0, 4});
  edit->HScroll2.setValue(100);
  edit->SldVolume[0].setValue(-500);
  edit->PatBut[2].click();  // store into slot 2
  edit->AddBut.click();
  edit->Mode[1].setValue(true);  // recalls slot 2 through the list
  edit->PattText.setText("groove");
  edit->Combo1[1].setListIndex(3);
  edit->CurrentPad = 4;
  edit->pads.MenuItemClick(12);
  edit->Label5.setCaption("last.drm");

  edit->NewFile.click();

  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(edit->Channels[c].StepOn, (std::array<std::int16_t, kSteps>{}));
  }
  EXPECT_EQ(edit->List1.listCount(), 0);
  for (int s = 0; s < kSlots; ++s) {
    EXPECT_EQ(edit->PatternSlots[s].Stored, kFalse);
    EXPECT_EQ(edit->PatBut[s].backColor(), kWhite);
    EXPECT_FALSE(edit->PatBut[s].enabled());
  }
  EXPECT_EQ(edit->WavesPath, "/opt/rytmora/bin");
  EXPECT_EQ(edit->Combo1[1].listIndex(), 0);
  EXPECT_EQ(edit->LaPad[4].caption(), "Snare 1");
  EXPECT_EQ(edit->PadMap[4], 4);
  // Left alone:
  EXPECT_EQ(edit->HScroll2.value(), 100);
  EXPECT_EQ(edit->SldVolume[0].value(), -500);
  EXPECT_EQ(edit->Check1[0].value(), 1);
  EXPECT_EQ(edit->Channels[0].Active, kTrue);  // checked, and its sound chosen again
  EXPECT_TRUE(edit->PlayCommand.enabled());
  EXPECT_EQ(edit->PattText.text(), "groove");
  EXPECT_EQ(edit->LabPat.caption(), "A 3");
  EXPECT_TRUE(edit->Mode[1].value());
  EXPECT_EQ(edit->Label5.caption(), "last.drm");
}

TEST_F(Startup, ExitEndsTheProgramWithoutAQuestion) {
  edit->FileExit.click();
  EXPECT_EQ(platform.quits, 1);
  EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace ry::test
