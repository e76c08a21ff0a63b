// Pattern slots and the song list: store, recall with its cascades, the list's entries and keys.
#include <gtest/gtest.h>

#include "support/EditFixture.h"

namespace ry::test {
namespace {

using Bank = EditFixture;

// With no slot stored, Add has nothing to list, so the song list keeps zero entries.
TEST_F(Bank, AddDoesNothingWhileNoSlotIsStored) {
  edit->addButton.click();
  EXPECT_EQ(edit->songList.listCount(), 0);
}

// An entry is the slot in three digits, a tab, "Pattern: ", a tab and the slot's caption, so slot
// 10 with "B 3" makes 3 + 1 + 9 + 1 + 3 = 17 characters.
TEST_F(Bank, EntryTextNamesTheSlotInThreeDigits) {
  EXPECT_EQ(PatternBank::songEntryText(0, "A 1"), "000\tPattern: \tA 1");
  EXPECT_EQ(PatternBank::songEntryText(10, "B 3"), "010\tPattern: \tB 3");
  EXPECT_EQ(PatternBank::songEntryText(10, "B 3").size(), 17u);
  struct Case {
    const char* entry;
    int slot;
  };
  // Only a three-digit prefix names a slot: "015 x" gives 15 and "007" gives 7, while "016 x", a
  // letter among the digits, two characters or a leading sign each give -1.
  for (const Case& c : {Case{"015 x", 15}, Case{"016 x", -1}, Case{"0a1", -1}, Case{"00", -1},
                        Case{"-01", -1}, Case{"007", 7}}) {
    EXPECT_EQ(PatternBank::slotOfSongEntry(c.entry), c.slot) << c.entry;
  }
}

// With steps 3 and 9 set on channel 2, a click on the empty slot 0 stores the whole editor there.
TEST_F(Bank, StoreTakesTheEditorAndPaintsTheSlot) {
  channelWithSteps(2, {3, 9});
  edit->panSlider[2].setValue(-700);
  edit->tempoSlider.setValue(100);
  edit->slotButton[0].click();
  const PatternSlot& slot = edit->patternSlots[0];
  EXPECT_EQ(slot.stored, kTrue);
  // Slot arrays run step by step with eight channels per step, so step 3 of channel 2 is index 3 *
  // 8 + 2 = 26.
  EXPECT_EQ(slot.stepOn[3 * 8 + 2], 1);
  // A step keeps its x position, the centre of its 150-wide cell: 150 * 9 + 75 = 1425 for step 9.
  EXPECT_EQ(slot.stepX[9 * 8 + 2], 150 * 9 + 75);
  EXPECT_EQ(slot.pan[2], -700);
  EXPECT_EQ(slot.checked[2], 1);
  EXPECT_EQ(slot.tempoSlider, 100);
  EXPECT_EQ(slot.soundIndex[2], 8);
  // A stored slot turns yellow and stays enabled, and its caption "A 1" becomes the current
  // slot's, which Add then lists as entry 000.
  EXPECT_EQ(edit->slotButton[0].backColor(), kYellow);
  EXPECT_TRUE(edit->slotButton[0].enabled());
  EXPECT_TRUE(edit->patternNameBox.enabled());
  EXPECT_EQ(edit->currentSlotLabel.caption(), "A 1");
  edit->addButton.click();
  EXPECT_EQ(edit->songList.items().back(), "000\tPattern: \tA 1");
}

TEST_F(Bank, StoreArmEnablesAllAndTheNextStoreDisablesTheWhiteOnesAgain) {
  edit->slotButton[0].click();
  edit->storeButton.click();
  for (auto& b : edit->slotButton) EXPECT_TRUE(b.enabled());
  // Once Store is armed, a user click on a white slot stores there, and that store disables the
  // white slots again, leaving only 0 and 5 enabled.
  edit->slotButton[5].userClick();
  for (int s = 0; s < kSlots; ++s) EXPECT_EQ(edit->slotButton[s].enabled(), s == 0 || s == 5) << s;
}

TEST_F(Bank, RecallBringsBackEverythingAndAStoredSlotIsNeverOverwritten) {
  channelWithSteps(4, {0, 31});
  edit->volumeSlider[4].setValue(-1200);
  edit->pitchSlider[4].setValue(2000);
  edit->soundChooser[4].setListIndex(16);
  edit->tempoSlider.setValue(0);
  edit->patternNameBox.setText("verse");
  edit->slotButton[3].click();
  edit->patternNameBox.userLostFocus();

  // Every field slot 3 holds is changed here, so each check below shows that the recall set it
  // back.
  edit->grid.clearGrid();
  edit->channelSwitch[4].setValue(0);
  edit->volumeSlider[4].setValue(0);
  edit->soundChooser[4].setListIndex(1);
  edit->tempoSlider.setValue(250);
  edit->storeButton.click();
  edit->slotButton[3].userClick();  // stored: recalled, not overwritten

  EXPECT_EQ(edit->tempoSlider.value(), 0);
  EXPECT_EQ(edit->stepTicks, 500);
  EXPECT_EQ(edit->patternNameBox.text(), "verse");
  // Restoring the check box runs its click, which makes channel 4 active and enables Play.
  EXPECT_EQ(edit->channelSwitch[4].value(), 1);
  EXPECT_EQ(edit->channels[4].active, kTrue);
  EXPECT_TRUE(edit->playButton.enabled());
  EXPECT_EQ(edit->volumeSlider[4].value(), -1200);
  EXPECT_EQ(edit->channels[4].stepOn[31], 1);
  EXPECT_EQ(edit->soundChooser[4].listIndex(), 16);
  EXPECT_EQ(edit->channels[4].soundIndex, 16);
  // The chooser's click rebuilt the voice and applied the sliders of the now active channel.
  EXPECT_EQ(edit->channelVoices[4]->volume(), -1200);
  EXPECT_EQ(edit->channelVoices[4]->frequency(), 6000);
  // Two circles on row 4 show that the grid was repainted with the recalled steps 0 and 31.
  int dots = 0;
  for (const auto& op : edit->gridRow[4].drawing()) dots += op.kind == DrawOp::Circle;
  EXPECT_EQ(dots, 2);
}

TEST_F(Bank, RecallOfASlotWithOtherBoxesChangesPlayAndStore) {
  edit->slotButton[0].click();  // nothing checked
  channelWithSteps(1, {0});
  ASSERT_TRUE(edit->playButton.enabled());
  edit->slotButton[0].click();  // recall
  // Recall unchecks channel 1 because slot 0 holds it unchecked, and with no box checked Play and
  // Store are disabled.
  EXPECT_EQ(edit->channelSwitch[1].value(), 0);
  EXPECT_FALSE(edit->playButton.enabled());
  EXPECT_FALSE(edit->storeButton.enabled());
}

TEST_F(Bank, ClearPatternEmptiesTheCurrentSlotButAddStillListsIt) {
  edit->slotButton[0].click();
  edit->storeButton.click();
  edit->slotButton[1].click();
  edit->clearPatternButton.click();  // slot 1 is current
  EXPECT_EQ(edit->patternSlots[1].stored, kFalse);
  EXPECT_EQ(edit->slotButton[1].backColor(), kWhite);
  EXPECT_FALSE(edit->slotButton[1].enabled());
  // The emptied slot keeps its caption, so Add lists it as "A 2" under 001.
  edit->addButton.click();
  EXPECT_EQ(edit->songList.items().back(), "001\tPattern: \tA 2");
  // Playing that entry stores the editor into the empty slot.
  edit->songList.setListIndex(0);
  EXPECT_EQ(edit->patternSlots[1].stored, kTrue);
  EXPECT_EQ(edit->slotButton[1].backColor(), kYellow);
}

TEST_F(Bank, DeleteKeyRemovesTheSelectedEntryOnly) {
  edit->slotButton[0].click();
  for (int i = 0; i < 3; ++i) edit->addButton.click();
  edit->songList.userKeyDown(46);  // none selected
  EXPECT_EQ(edit->songList.listCount(), 3);
  edit->songList.setListIndex(1);
  // Key 45 on a selected entry leaves the list as it was; only 46 removes the selected entry.
  edit->songList.userKeyDown(45);
  EXPECT_EQ(edit->songList.listCount(), 3);
  edit->songList.userKeyDown(46);
  EXPECT_EQ(edit->songList.listCount(), 2);
  edit->clearSongListButton.click();
  EXPECT_EQ(edit->songList.listCount(), 0);
}

TEST_F(Bank, AnEntryNamingNoSlotDoesNothing) {
  // Neither entry names a slot, "abc" having no digits and 99 lying past the slots, so choosing
  // them stores nothing.
  edit->songList.addItem("abc\tPattern: \tX");
  edit->songList.addItem("099");
  edit->songList.setListIndex(0);
  edit->songList.setListIndex(1);
  for (const auto& slot : edit->patternSlots) EXPECT_EQ(slot.stored, kFalse);
}

TEST_F(Bank, TheNameLandsInTheSlotCurrentWhileTyping) {
  edit->slotButton[0].click();
  // Each typed key passes the box's whole text so far, and the name reaches slot 0, the slot
  // current while typing, when the box loses focus.
  edit->patternNameBox.userType('x', "x");
  edit->patternNameBox.userType('y', "xy");
  edit->patternNameBox.userLostFocus();
  EXPECT_EQ(edit->patternSlots[0].name, "xy");
}

}  // namespace
}  // namespace ry::test
