// Pattern slots and the song list: store, recall with its cascades, the list's entries and keys.
#include <gtest/gtest.h>

#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Bank = EditFixture;

TEST_F(Bank, AddDoesNothingWhileNoSlotIsStored) {
  edit->AddBut.click();
  EXPECT_EQ(edit->List1.listCount(), 0);
}

TEST_F(Bank, EntryTextNamesTheSlotInThreeDigits) {
  EXPECT_EQ(PatternBank::EntryText(0, "A 1"), "000\tPattern: \tA 1");
  EXPECT_EQ(PatternBank::EntryText(10, "B 3"), "010\tPattern: \tB 3");
  EXPECT_EQ(PatternBank::EntryText(10, "B 3").size(), 17u);
  struct Case {
    const char* entry;
    int slot;
  };
  for (const Case& c : {Case{"015 x", 15}, Case{"016 x", -1}, Case{"0a1", -1}, Case{"00", -1},
                        Case{"-01", -1}, Case{"007", 7}}) {
    EXPECT_EQ(PatternBank::SlotOfEntry(c.entry), c.slot) << c.entry;
  }
}

TEST_F(Bank, StoreTakesTheEditorAndPaintsTheSlot) {
  channelWithSteps(2, {3, 9});
  edit->SldPan[2].setValue(-700);
  edit->HScroll2.setValue(100);
  edit->PatBut[0].click();
  const PatternSlot& slot = edit->PatternSlots[0];
  EXPECT_EQ(slot.Stored, kTrue);
  EXPECT_EQ(slot.StepOn[3 * 8 + 2], 1);
  EXPECT_EQ(slot.StepX[9 * 8 + 2], 150 * 9 + 75);
  EXPECT_EQ(slot.Pan[2], -700);
  EXPECT_EQ(slot.Checked[2], 1);
  EXPECT_EQ(slot.TempoSlider, 100);
  EXPECT_EQ(slot.SoundIndex[2], 8);
  EXPECT_EQ(edit->PatBut[0].backColor(), kYellow);
  EXPECT_TRUE(edit->PatBut[0].enabled());
  EXPECT_TRUE(edit->PattText.enabled());
  EXPECT_EQ(edit->LabPat.caption(), "A 1");
  edit->AddBut.click();
  EXPECT_EQ(edit->List1.items().back(), "000\tPattern: \tA 1");
}

TEST_F(Bank, StoreArmEnablesAllAndTheNextStoreDisablesTheWhiteOnesAgain) {
  edit->PatBut[0].click();
  edit->StoreBut.click();
  for (auto& b : edit->PatBut) EXPECT_TRUE(b.enabled());
  edit->PatBut[5].userClick();
  for (int s = 0; s < kSlots; ++s) EXPECT_EQ(edit->PatBut[s].enabled(), s == 0 || s == 5) << s;
}

TEST_F(Bank, RecallBringsBackEverythingAndAStoredSlotIsNeverOverwritten) {
  channelWithSteps(4, {0, 31});
  edit->SldVolume[4].setValue(-1200);
  edit->SldFrequency[4].setValue(2000);
  edit->Combo1[4].setListIndex(16);
  edit->HScroll2.setValue(0);
  edit->PattText.setText("verse");
  edit->PatBut[3].click();
  edit->PattText.userLostFocus();

  edit->grid.ClearGrid();
  edit->Check1[4].setValue(0);
  edit->SldVolume[4].setValue(0);
  edit->Combo1[4].setListIndex(1);
  edit->HScroll2.setValue(250);
  edit->StoreBut.click();
  edit->PatBut[3].userClick();  // stored: recalled, not overwritten

  EXPECT_EQ(edit->HScroll2.value(), 0);
  EXPECT_EQ(edit->StepTicks, 500);
  EXPECT_EQ(edit->PattText.text(), "verse");
  EXPECT_EQ(edit->Check1[4].value(), 1);
  EXPECT_EQ(edit->Channels[4].Active, kTrue);
  EXPECT_TRUE(edit->PlayCommand.enabled());
  EXPECT_EQ(edit->SldVolume[4].value(), -1200);
  EXPECT_EQ(edit->Channels[4].StepOn[31], 1);
  EXPECT_EQ(edit->Combo1[4].listIndex(), 16);
  EXPECT_EQ(edit->Channels[4].SoundIndex, 16);
  // The chooser's click rebuilt the voice and applied the sliders of the now active channel.
  EXPECT_EQ(edit->ChannelVoices[4]->volume(), -1200);
  EXPECT_EQ(edit->ChannelVoices[4]->frequency(), 6000);
  int dots = 0;
  for (const auto& op : edit->Picture2[4].drawing()) dots += op.kind == DrawOp::Circle;
  EXPECT_EQ(dots, 2);
}

TEST_F(Bank, RecallOfASlotWithOtherBoxesChangesPlayAndStore) {
  edit->PatBut[0].click();  // nothing checked
  channelWithSteps(1, {0});
  ASSERT_TRUE(edit->PlayCommand.enabled());
  edit->PatBut[0].click();  // recall
  EXPECT_EQ(edit->Check1[1].value(), 0);
  EXPECT_FALSE(edit->PlayCommand.enabled());
  EXPECT_FALSE(edit->StoreBut.enabled());
}

TEST_F(Bank, ClearPatternEmptiesTheCurrentSlotButAddStillListsIt) {
  edit->PatBut[0].click();
  edit->StoreBut.click();
  edit->PatBut[1].click();
  edit->Command2.click();  // slot 1 is current
  EXPECT_EQ(edit->PatternSlots[1].Stored, kFalse);
  EXPECT_EQ(edit->PatBut[1].backColor(), kWhite);
  EXPECT_FALSE(edit->PatBut[1].enabled());
  edit->AddBut.click();
  EXPECT_EQ(edit->List1.items().back(), "001\tPattern: \tA 2");
  // Playing that entry stores the editor into the empty slot.
  edit->List1.setListIndex(0);
  EXPECT_EQ(edit->PatternSlots[1].Stored, kTrue);
  EXPECT_EQ(edit->PatBut[1].backColor(), kYellow);
}

TEST_F(Bank, DeleteKeyRemovesTheSelectedEntryOnly) {
  edit->PatBut[0].click();
  for (int i = 0; i < 3; ++i) edit->AddBut.click();
  edit->List1.userKeyDown(46);  // none selected
  EXPECT_EQ(edit->List1.listCount(), 3);
  edit->List1.setListIndex(1);
  edit->List1.userKeyDown(45);
  EXPECT_EQ(edit->List1.listCount(), 3);
  edit->List1.userKeyDown(46);
  EXPECT_EQ(edit->List1.listCount(), 2);
  edit->Command1.click();
  EXPECT_EQ(edit->List1.listCount(), 0);
}

TEST_F(Bank, AnEntryNamingNoSlotDoesNothing) {
  edit->List1.addItem("abc\tPattern: \tX");
  edit->List1.addItem("099");
  edit->List1.setListIndex(0);
  edit->List1.setListIndex(1);
  for (const auto& slot : edit->PatternSlots) EXPECT_EQ(slot.Stored, kFalse);
}

TEST_F(Bank, TheNameLandsInTheSlotCurrentWhileTyping) {
  edit->PatBut[0].click();
  edit->PattText.userType('x', "x");
  edit->PattText.userType('y', "xy");
  edit->PattText.userLostFocus();
  EXPECT_EQ(edit->PatternSlots[0].Name, "xy");
}

}  // namespace
}  // namespace ry::test
