// Why Play is grey: while no channel is on, Play, Store and the rows of channels that are off say
// in their tooltips what turns them on; Help > "Getting Started" walks through a first beat.
#include <gtest/gtest.h>

#include <string>

#include "support/EditFixture.h"

namespace ry::test {
namespace {

const std::string kTickHint = "tick";
const std::string kColumnT = "column \"T\"";

bool says(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

class Hints : public EditFixture {};

TEST_F(Hints, PlayAndStoreSayWhatTurnsThemOnOnlyWhileNoChannelIsOn) {
  ASSERT_FALSE(edit->playButton.enabled());
  for (const PushButton* c : {&edit->playButton, &edit->storeButton}) {
    EXPECT_TRUE(says(c->toolTip(), kColumnT)) << c->name() << ": " << c->toolTip();
    EXPECT_TRUE(says(c->toolTip(), kTickHint)) << c->toolTip();
  }
  EXPECT_TRUE(says(edit->playButton.toolTip(), "Space")) << "the keys stay in the tooltip";

  edit->channelSwitch[2].userClick();
  ASSERT_TRUE(edit->playButton.enabled());
  EXPECT_FALSE(says(edit->playButton.toolTip(), kColumnT)) << edit->playButton.toolTip();
  EXPECT_FALSE(says(edit->storeButton.toolTip(), kColumnT)) << edit->storeButton.toolTip();

  // Undo switches the channel off again without the box's click: the hint follows all the same.
  edit->undoItem.userClick();
  ASSERT_FALSE(edit->playButton.enabled());
  EXPECT_TRUE(says(edit->playButton.toolTip(), kColumnT)) << edit->playButton.toolTip();
}

TEST_F(Hints, RowsOfChannelsThatAreOffNameTheirBox) {
  edit->channelSwitch[1].userClick();
  for (int c = 0; c < kChannels; ++c) {
    const std::string& tip = edit->gridRow[c].toolTip();
    EXPECT_TRUE(says(tip, "click a cell")) << tip;
    EXPECT_EQ(says(tip, kColumnT), c != 1) << "row " << c << ": " << tip;
    if (c != 1) {
      EXPECT_TRUE(says(tip, "Channel " + std::to_string(c + 1) + " is off")) << tip;
    }
  }
  // A box ticked on a channel without a sound (only a foreign file brings that about): the box is
  // not what is missing.
  edit->soundChooser[4].setListIndex(-1);
  edit->channels[4].soundPath.clear();
  edit->channelSwitch[4].setValue(1);
  const std::string& tip = edit->gridRow[4].toolTip();
  EXPECT_FALSE(says(tip, kColumnT)) << tip;
  EXPECT_TRUE(says(tip, "no sound")) << tip;
}

TEST_F(Hints, HintsFollowAPatternOpenedOrRecalled) {
  channelWithSteps(0, {0, 4});
  edit->storeButton.userClick();
  edit->slotButton[0].userClick();  // stores A 1 with channel 0 on
  edit->channelSwitch[0].userClick();
  ASSERT_TRUE(says(edit->playButton.toolTip(), kColumnT));
  edit->slotButton[0].userClick();  // recalls it
  EXPECT_TRUE(edit->playButton.enabled());
  EXPECT_FALSE(says(edit->playButton.toolTip(), kColumnT)) << edit->playButton.toolTip();
  EXPECT_FALSE(says(edit->gridRow[0].toolTip(), kColumnT));
}

TEST_F(Hints, GettingStartedWalksThroughAFirstBeatInFiveLinesNamingWhatTheWindowShows) {
  ASSERT_FALSE(edit->helpMenu.items().empty());
  MenuItem& item = *edit->helpMenu.items()[0];
  EXPECT_EQ(item.caption(), "Getting Started");
  item.userClick();
  ASSERT_EQ(platform.titles.size(), 1u);
  EXPECT_EQ(platform.titles[0], "Getting Started");
  const std::string& text = platform.messages[0];
  // The information window's fallback: a heading, then one line per step.
  int lines = 0;
  for (int n = 1; n <= 6; ++n) lines += says(text, "\n" + std::to_string(n) + ".\t") ? 1 : 0;
  EXPECT_EQ(lines, 5) << text;
  for (const std::string& shown :
       {"\"" + edit->rulerLabel[9].caption() + "\"", "\"" + edit->playButton.caption() + "\"",
        "\"" + edit->storeButton.caption() + "\"", "\"" + edit->soundsTitle.caption() + "\"",
        "\"" + edit->savePatternItem.caption() + "\""}) {
    EXPECT_TRUE(says(text, shown)) << shown << " in:\n" << text;
  }
  EXPECT_TRUE(says(text, kColumnT)) << text;
}

}  // namespace
}  // namespace ry::test
