// Edit > "Preview sounds": the user's own moves through a sound chooser play the entry through
// its pad voice while the option is on; choosers set by the program never sound; off, nothing
// sounds. The option is kept in the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "support/EditFixture.h"

namespace ry::test {
namespace {

class Preview : public EditFixture {
 protected:
  std::array<int, kKitSize> plays() const {
    std::array<int, kKitSize> n{};
    for (int k = 0; k < kKitSize; ++k) n[k] = edit->padVoices[k]->playCalls();
    return n;
  }
  // The pad voices played since `before`, by kit sound.
  std::array<int, kKitSize> since(const std::array<int, kKitSize>& before) const {
    std::array<int, kKitSize> n = plays();
    for (int k = 0; k < kKitSize; ++k) n[k] -= before[k];
    return n;
  }
  static std::array<int, kKitSize> only(int k, int times = 1) {
    std::array<int, kKitSize> n{};
    n[k] = times;
    return n;
  }
};

TEST_F(Preview, IsOnByDefaultAndTickedInTheEditMenu) {
  EXPECT_TRUE(edit->preview.on());
  EXPECT_TRUE(edit->previewSoundsItem.checkable);
  EXPECT_TRUE(edit->previewSoundsItem.checked);
  const auto& items = edit->editMenu.items();
  EXPECT_NE(std::find(items.begin(), items.end(), &edit->previewSoundsItem), items.end());
}

TEST_F(Preview, WhatTheUserPointsAtOrPicksPlaysThroughItsPadVoice) {
  struct Case {
    const char* what;
    bool on;
    void (*act)(Edit&);
    int sound;  // -1: nothing sounds
  };
  const Case cases[] = {
      {"highlighted", true, [](Edit& e) { e.soundChooser[2].userHighlight(14); }, 14},
      {"chosen", true, [](Edit& e) { e.soundChooser[6].userSelect(3); }, 3},
      {"highlighted, off", false, [](Edit& e) { e.soundChooser[2].userHighlight(14); }, -1},
      {"chosen, off", false, [](Edit& e) { e.soundChooser[6].userSelect(3); }, -1},
      {"set by the program", true, [](Edit& e) { e.soundChooser[1].setListIndex(7); }, -1},
      {"a slot recalled", true,
       [](Edit& e) {
         e.channelSwitch[0].setValue(1);
         e.storeButton.userClick();
         e.slotButton[0].userClick();
         e.slotButton[0].userClick();
       },
       -1},
      {"a disabled chooser", true,
       [](Edit& e) {
         e.soundChooser[4].setEnabled(false);
         e.soundChooser[4].userHighlight(9);
       },
       -1},
  };
  for (const Case& c : cases) {
    edit->preview.setOn(c.on);
    const auto before = plays();
    c.act(*edit);
    const std::array<int, kKitSize> expected =
        c.sound >= 0 ? only(c.sound) : std::array<int, kKitSize>{};
    EXPECT_EQ(since(before), expected) << c.what;
  }
  // The channel's own voice is the chosen sound's; the preview took nothing from it.
  EXPECT_EQ(edit->channels[6].soundIndex, 3);
}

TEST_F(Preview, TheMenuItemTurnsItOffAndTheNextRunRemembers) {
  edit->previewSoundsItem.userClick();
  EXPECT_FALSE(edit->preview.on());
  EXPECT_FALSE(edit->previewSoundsItem.checked);
  EXPECT_EQ(platform.settings["Rytmora/Sounds/Preview"], "0");
  EXPECT_EQ(edit->history.undoCount(), 0u) << "an option is no edit";

  auto next = std::make_unique<Edit>(platform, *engine);
  next->shell.startUp();
  EXPECT_FALSE(next->preview.on());
  EXPECT_FALSE(next->previewSoundsItem.checked);
  next->previewSoundsItem.userClick();
  EXPECT_TRUE(next->preview.on());
  EXPECT_EQ(platform.settings["Rytmora/Sounds/Preview"], "1");
}

}  // namespace
}  // namespace ry::test
