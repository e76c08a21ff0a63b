// Keeping a slot's edits: Edit > "Store into Current Slot" stores the editor into the slot last
// pressed as one undo step; File > "Open Recent" lists the last patterns and songs opened or
// saved, kept in the settings, the missing ones grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/window/KeyMap.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

class StoreCurrent : public EditFixture {
 protected:
  // A click on a cell of a row, as the mouse makes it.
  void clickCell(int c, int step) {
    // The press and release at one point make a single click, and x is 10 units into the step's
    // cell at the 150-unit step spacing, so step 12 gives x = 150 * 12 + 10 = 1810.
    const double x = 150.0 * step + 10;
    edit->gridRow[c].userMouseDown(kLeftButton, x, 5);
    edit->gridRow[c].userMouseUp(kLeftButton, x, 5);
  }
};

// Arming Store and then pressing a slot stores the editor there and makes that slot current, which
// is what the menu item needs before it is enabled.
TEST_F(StoreCurrent, StoresTheEditsIntoTheSlotLastPressedAsOneStep) {
  EXPECT_FALSE(edit->storeCurrentSlotItem.enabled) << "no slot is current yet";
  EXPECT_EQ(edit->storeCurrentSlotItem.shortcuts.front(), "Ctrl+Return");

  // Store needs a channel on, so channel 3 gets steps 0 and 8 before slot 5 is stored.
  channelWithSteps(3, {0, 8});
  edit->storeButton.userClick();
  edit->slotButton[5].userClick();  // stores A 6
  ASSERT_EQ(edit->patternSlots[5].stored, kTrue);
  EXPECT_TRUE(edit->storeCurrentSlotItem.enabled);

  // Edits after the store: a step, a slider, the tempo.
  clickCell(3, 12);
  edit->volumeSlider[3].userSetValue(-900);
  edit->tempoSlider.userSetValue(100);
  // The undo count and a copy of the slot are taken after the later edits, so the checks below see
  // only what the menu item itself did.
  const std::size_t steps = edit->history.undoCount();
  const PatternSlot before = edit->patternSlots[5];

  edit->storeCurrentSlotItem.userClick();
  const PatternSlot& slot = edit->patternSlots[5];
  // Slot steps are kept step-major, so step 12 of channel 3 sits at index 12 * kChannels + 3.
  EXPECT_EQ(slot.stepOn[12 * kChannels + 3], 1);
  EXPECT_EQ(slot.volume[3], -900);
  EXPECT_EQ(slot.tempoSlider, 100);
  // The step, the slider and the tempo are stored together, and that adds exactly one undo step.
  EXPECT_EQ(edit->history.undoCount(), steps + 1);
  // The undo caption names the slot by its button caption, so index 5 reads "A 6".
  EXPECT_EQ(edit->undoItem.caption(), "Undo Store into A 6");
  EXPECT_EQ(edit->slotButton[5].backColor(), kYellow);

  // Undoing the store restores only the slot's stored contents, while the live channel keeps the
  // step that was clicked.
  edit->undoItem.userClick();
  EXPECT_EQ(edit->patternSlots[5].stepOn, before.stepOn);
  EXPECT_EQ(edit->patternSlots[5].volume, before.volume);
  EXPECT_EQ(edit->channels[3].stepOn[12], 1) << "undo takes back the store, not the edits";

  // A recall now brings the stored edits back.
  edit->redoItem.userClick();
  // Redo puts the store back, and this second click clears step 12 in the editor only, so the
  // recall below can show that it came from the slot.
  clickCell(3, 12);
  ASSERT_EQ(edit->channels[3].stepOn[12], 0);
  // Pressing a slot without Store armed recalls it into the editor.
  edit->slotButton[5].userClick();
  EXPECT_EQ(edit->channels[3].stepOn[12], 1);
}

TEST_F(StoreCurrent, IsGreyWhileStoreIsAndDoesNothingThen) {
  channelWithSteps(0, {1});
  edit->storeButton.userClick();
  edit->slotButton[0].userClick();
  edit->channelSwitch[0].userClick();  // no channel on: Store is grey
  ASSERT_FALSE(edit->storeButton.enabled());
  EXPECT_FALSE(edit->storeCurrentSlotItem.enabled);
  const std::size_t steps = edit->history.undoCount();
  // A plain click() skips the menu's enabled state, so the handler must check for itself that
  // Store is possible; otherwise it would add an undo step here.
  edit->storeCurrentSlotItem.click();  // even when reached some other way
  EXPECT_EQ(edit->history.undoCount(), steps);
}

// Each test gets a fresh folder for the files it saves, and TearDown removes the folder with
// everything in it.
class Recent : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-recent");
  }
  void TearDown() override { fs::remove_all(dir); }

  // The path is queued as the answer to the next save dialog, so the Save Pattern click writes
  // there and the list records that full path.
  std::string savePattern(const std::string& name) {
    const std::string path = (dir / name).string();
    platform.saveAnswers.push_back(path);
    edit->savePatternItem.userClick();
    return path;
  }

  std::vector<std::string> captions() {
    std::vector<std::string> all;
    for (MenuItem* item : edit->openRecentMenu.items()) all.push_back(item->caption());
    return all;
  }

  fs::path dir;
};

TEST_F(Recent, TheFileMenuOffersItRightAfterOpenSong) {
  const auto& items = edit->fileMenu.items();
  ASSERT_GE(items.size(), 5u);
  EXPECT_EQ(items[3], &edit->openSongItem);
  EXPECT_EQ(items[4], &edit->openRecentMenu);
  // With an empty list, the submenu holds one disabled placeholder item rather than being empty.
  ASSERT_EQ(edit->openRecentMenu.items().size(), 1u);
  EXPECT_EQ(edit->openRecentMenu.items()[0]->caption(), "No Recent Files");
  EXPECT_FALSE(edit->openRecentMenu.items()[0]->enabled);
}

TEST_F(Recent, SavedAndOpenedFilesComeFirstTenAtMostKeptInTheSettings) {
  channelWithSteps(0, {0});
  // Saving p0 through p11 puts the newest first and keeps at most 10, so p0 and p1 fall off and p2
  // is tenth; each caption is the position from 1, the name and the folder in brackets.
  for (int i = 0; i < 12; ++i) savePattern("p" + std::to_string(i) + ".drm");
  std::vector<std::string> shown = captions();
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown[0], "1 p11.drm (" + dir.string() + ")");
  EXPECT_EQ(shown[9], "10 p2.drm (" + dir.string() + ")");

  // Opening one puts it first, once.
  platform.openAnswers.push_back((dir / "p5.drm").string());
  // Opening p5 again moves it to the front without a second entry, so the list stays at 10 and p11
  // becomes second.
  edit->openPatternItem.userClick();
  shown = captions();
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown[0], "1 p5.drm (" + dir.string() + ")");
  EXPECT_EQ(shown[1], "2 p11.drm (" + dir.string() + ")");
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const std::string& c) { return c.find("p5.drm") != c.npos; }),
            1);

  // The next run finds the same list.
  EXPECT_EQ(platform.settings["Rytmora/RecentFiles/File1"], (dir / "p5.drm").string());
  // A second Edit on the same platform reads the saved settings at startup, which shows the list
  // is kept there and not only in memory.
  auto next = std::make_unique<Edit>(platform, *engine);
  next->shell.startUp();
  ASSERT_EQ(next->recent.paths().size(), 10u);
  EXPECT_EQ(next->recent.paths(), edit->recent.paths());
}

TEST_F(Recent, AMissingFileIsGreyAndAFileThatIsThereOpensAsTheMenuWould) {
  channelWithSteps(2, {3, 7});
  const std::string kept = savePattern("kept.drm");
  const std::string gone = savePattern("gone.drm");
  platform.saveAnswers.push_back((dir / "song.sng").string());
  // The song is saved last, so it comes first, ahead of gone.drm and kept.drm in newest-first
  // order.
  edit->saveSongItem.userClick();
  // The file is deleted after it was listed, so the list still holds a path whose file is missing.
  fs::remove(gone);
  // Whether each file exists is checked when the menu opens, which is why the deletion above shows
  // up now.
  edit->openRecentMenu.onOpen();  // as the menu opens

  const auto& items = edit->openRecentMenu.items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(items[0]->caption().find("song.sng"), std::string::npos);
  EXPECT_TRUE(items[0]->enabled);
  EXPECT_NE(items[1]->caption().find("gone.drm"), std::string::npos);
  EXPECT_FALSE(items[1]->enabled);
  EXPECT_NE(items[1]->caption().find("not found"), std::string::npos) << "it says why";
  EXPECT_TRUE(items[2]->enabled);
  EXPECT_EQ(items[2]->caption().find("not found"), std::string::npos);

  // Clearing the grid first means step 7 of channel 2 can come back only from opening kept.drm.
  edit->clearGridButton.userClick();
  ASSERT_EQ(edit->channels[2].stepOn[7], 0);
  // kept.drm was saved first of the three, so it is the last item.
  items[2]->userClick();  // kept.drm
  EXPECT_EQ(edit->channels[2].stepOn[7], 1);
  // Opening from the recent list goes through the same open as the menu item: one "Open Pattern"
  // undo step, the file moved to the front, and no message box.
  EXPECT_EQ(edit->undoItem.caption(), "Undo Open Pattern");
  EXPECT_EQ(edit->recent.paths().front(), kept);
  EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace ry::test
