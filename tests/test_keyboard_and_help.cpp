// The window's keys, tooltips, Help menu and dropped files, headless: which key means what for
// each kind of focused control, that a key does exactly what a click does, that every control
// which does something says so, and that a dropped file opens as the File menu would open it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "BuildInfo.h"
#include "app/files/FileDrop.h"
#include "app/window/KeyMap.h"
#include "app/window/ToolTips.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

constexpr FocusKind kFree = FocusKind::Free;
constexpr FocusKind kSpace = FocusKind::TakesSpace;
constexpr FocusKind kText = FocusKind::TakesText;

// Each row pairs a stroke and a focus kind with the action expected; a stroke is the key, a
// modifier mask and an auto-repeat flag, which the "held" rows set to true.
TEST(KeyMap, DecidesEachKeyByTheKindOfFocusedControl) {
  struct Case {
    const char* what;
    KeyStroke stroke;
    FocusKind focus;
    KeyAction::Kind kind;
    // -1 when the action plays no pad, otherwise the zero-based pad, so "Q plays pad 9" expects 8.
    int pad;
  };
  const Case cases[] = {
      {"Space on the grid plays", {kSpaceKey, 0, false}, kFree, KeyAction::PlayStop, -1},
      {"Space on a button or box plays", {kSpaceKey, 0, false}, kSpace, KeyAction::PlayStop, -1},
      {"Enter presses a button or box", {kReturnKey, 0, false}, kSpace, KeyAction::Press, -1},
      {"Enter on the grid is the grid's", {kReturnKey, 0, false}, kFree, KeyAction::PassOn, -1},
      {"Enter in the name box is the box's", {kReturnKey, 0, false}, kText, KeyAction::PassOn, -1},
      {"Space in the name box types", {kSpaceKey, 0, false}, kText, KeyAction::PassOn, -1},
      {"held Space plays once", {kSpaceKey, 0, true}, kFree, KeyAction::Swallow, -1},
      {"held Space on a button plays once", {kSpaceKey, 0, true}, kSpace, KeyAction::Swallow, -1},
      {"Shift+Space is no Play key",
       {kSpaceKey, kShiftModifier, false},
       kFree,
       KeyAction::PassOn,
       -1},
      {"Ctrl+Space plays from a button",
       {kSpaceKey, kCtrlModifier, false},
       kSpace,
       KeyAction::PlayStop,
       -1},
      {"Ctrl+Space plays from the name box",
       {kSpaceKey, kCtrlModifier, false},
       kText,
       KeyAction::PlayStop,
       -1},
      {"Ctrl+Alt+Space is not Ctrl+Space",
       {kSpaceKey, kCtrlModifier | kAltModifier, false},
       kFree,
       KeyAction::PassOn,
       -1},
      {"the Play key plays from the name box",
       {kMediaPlayPauseKey, 0, false},
       kText,
       KeyAction::PlayStop,
       -1},
      {"1 plays pad 1", {'1', 0, false}, kFree, KeyAction::Pad, 0},
      {"8 plays pad 8 from a button", {'8', 0, false}, kSpace, KeyAction::Pad, 7},
      {"Q plays pad 9", {'Q', 0, false}, kFree, KeyAction::Pad, 8},
      {"I plays pad 16", {'I', 0, false}, kFree, KeyAction::Pad, 15},
      {"Shift+Q still plays pad 9", {'Q', kShiftModifier, false}, kFree, KeyAction::Pad, 8},
      {"a held pad key plays once", {'Q', 0, true}, kFree, KeyAction::Swallow, -1},
      {"pad keys type in the name box", {'1', 0, false}, kText, KeyAction::PassOn, -1},
      {"held pad keys type in the name box", {'1', 0, true}, kText, KeyAction::PassOn, -1},
      {"Ctrl+Q is the menu's", {'Q', kCtrlModifier, false}, kFree, KeyAction::PassOn, -1},
      {"Alt+E is the menu bar's", {'E', kAltModifier, false}, kFree, KeyAction::PassOn, -1},
      {"Super+1 is the desktop's", {'1', kMetaModifier, false}, kFree, KeyAction::PassOn, -1},
      {"9 plays no pad", {'9', 0, false}, kFree, KeyAction::PassOn, -1},
      {"O plays no pad", {'O', 0, false}, kFree, KeyAction::PassOn, -1},
  };
  // The row's text goes with every failure, so a broken case is named rather than counted.
  for (const Case& c : cases) {
    const KeyAction action = keyAction(c.stroke, c.focus);
    EXPECT_EQ(action.kind, c.kind) << c.what;
    EXPECT_EQ(action.pad, c.pad) << c.what;
  }
}

// keyOfPad and padOfKey must undo each other for every pad, and the set shows that no two pads
// share a key.
TEST(KeyMap, TwoRowsOfEightKeysPlayTheSixteenPadsEachOnce) {
  std::set<int> keys;
  for (int p = 0; p < kPads; ++p) {
    const int key = keyOfPad(p);
    EXPECT_EQ(padOfKey(key), p) << "pad " << p + 1;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(kPads)) << "one key per pad";
  // Space is no pad key, and a pad one past the last gives key 0 rather than some real key.
  EXPECT_EQ(padOfKey(kSpaceKey), -1);
  EXPECT_EQ(keyOfPad(kPads), 0);
}

// A ComboBox counts as TakesSpace until its editable flag is set, then it takes text as a TextBox
// does; sliders, canvases, labels and no focus at all (nullptr) are Free.
TEST(KeyMap, FocusKindFollowsWhatTheControlDoesWithKeys) {
  PushButton button("b");
  CheckBox box("c");
  OptionButton option("o");
  ListBox list("l");
  ComboBox chooser("s");
  ComboBox editableChooser("d");
  editableChooser.editable = true;
  TextBox text("t");
  ScrollBar slider("h");
  Canvas grid("g");
  Label label("x");
  const std::pair<const Control*, FocusKind> cases[] = {
      {nullptr, kFree},
      {&button, kSpace},
      {&box, kSpace},
      {&option, kSpace},
      {&list, kSpace},
      {&chooser, kSpace},
      {&editableChooser, kText},
      {&text, kText},
      {&slider, kFree},
      {&grid, kFree},
      {&label, kFree},
  };
  for (const auto& [control, kind] : cases) {
    EXPECT_EQ(focusKindOf(control), kind) << (control ? control->name() : "no focus");
  }
}

// Captions must match exactly: "Open pattern" with a lower-case p and the unlisted "Save Wave
// As..." both get an empty string, meaning no shortcut.
TEST(KeyMap, MenuShortcutsByCaption) {
  const std::pair<const char*, const char*> cases[] = {
      {"Open Pattern", "Ctrl+O"},       {"Open Song", "Ctrl+Shift+O"},
      {"Save Pattern As...", "Ctrl+S"}, {"Save Song As...", "Ctrl+Shift+S"},
      {"Render Pattern...", "Ctrl+R"},  {"Export Mix...", "Ctrl+E"},
      {"Initialize...", "Ctrl+N"},      {"Exit", "Ctrl+Q"},
      {"Save Wave As...", ""},          {"Open pattern", ""},
  };
  for (const auto& [caption, keys] : cases) EXPECT_EQ(menuShortcut(caption), keys) << caption;
  // In both cases shown the mnemonic is Alt plus the caption's first letter.
  EXPECT_EQ(menuMnemonicKeys("File"), "Alt+F");
  EXPECT_EQ(menuMnemonicKeys("Help"), "Alt+H");
}

// A press is a repeat when the toolkit flags it, or when it comes right after a release of the
// same key stamped with the same time; the last case shows that a different press in between
// breaks the pairing.
TEST(AutoRepeatFilter, ARepeatIsAReportedOneOrAPressAtTheTimeOfItsRelease) {
  struct Step {
    bool press;
    int key;
    // 0 means the event carries no time, and such events never pair.
    unsigned long time;
    bool reported;
    // Releases read key, time and reported only; their repeat field is never checked.
    bool repeat;  // for presses: the answer expected
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a press, then one reported as repeat",
       {{true, '1', 100, false, false}, {true, '1', 760, true, true}}},
      {"a release and a press at one time: a repeat the toolkit missed",
       {{true, '1', 100, false, false},
        {false, '1', 760, false, false},
        {true, '1', 760, false, true}}},
      {"a new press after the release",
       {{false, '1', 760, false, false}, {true, '1', 900, false, false}}},
      {"another key at the time of a release",
       {{false, '1', 760, false, false}, {true, '2', 760, false, false}}},
      {"a release reported as repeat pairs with nothing",
       {{false, '1', 760, true, false}, {true, '1', 760, false, false}}},
      {"events without a time pair with nothing",
       {{false, '1', 0, false, false}, {true, '1', 0, false, false}}},
      {"only the press right after the release pairs with it",
       {{false, '1', 760, false, false},
        {true, '2', 770, false, false},
        {true, '1', 760, false, false}}},
  };
  for (const Case& c : cases) {
    // A new filter for each case, so a release left over from an earlier case cannot pair with a
    // press here.
    AutoRepeatFilter filter;
    for (const Step& s : c.steps) {
      if (s.press) {
        EXPECT_EQ(filter.press(s.key, s.time, s.reported), s.repeat) << c.what;
      } else {
        filter.release(s.key, s.time, s.reported);
      }
    }
  }
}

// pressKey both returns the action keyAction picks and carries it out on the window, so these
// tests check effects as well as the choice.
class Keys : public EditFixture {};

TEST_F(Keys, PadKeyPlaysThePadAsAClickDoes) {
  edit->pads.setPadSound(9, 4);  // pad 10 (key W) plays kit sound 4
  // Counted first, so the test checks a rise of exactly one play whatever the fixture did before.
  const auto before = edit->padVoices[4]->playCalls();

  EXPECT_EQ(pressKey(*edit, {'W', 0, false}, kFree).kind, KeyAction::Pad);
  EXPECT_EQ(edit->padVoices[4]->playCalls(), before + 1);
  EXPECT_EQ(edit->currentPad, 9) << "the pad menu now acts on the pad played";

  // The same key with the repeat flag set is swallowed, so the count must not move.
  pressKey(*edit, {'W', 0, true}, kFree);
  EXPECT_EQ(edit->padVoices[4]->playCalls(), before + 1) << "auto-repeat does not retrigger";
  pressKey(*edit, {'W', 0, false}, kText);
  EXPECT_EQ(edit->padVoices[4]->playCalls(), before + 1) << "the name box types W";
}

TEST_F(Keys, SpaceStartsAndStopsPlayAsTheButtonDoes) {
  // Nothing switched on: Play is disabled and Space, like a click, does nothing.
  pressKey(*edit, {kSpaceKey, 0, false}, kFree);
  // An enabled step timer is the test's sign that playing is on.
  EXPECT_FALSE(edit->stepTimer.enabled());
  EXPECT_EQ(edit->playButton.caption(), "Play");

  // One set step on channel 1 gives Play something to play, so the next Space starts it.
  channelWithSteps(0, {0});
  pressKey(*edit, {kSpaceKey, 0, false}, kFree);
  EXPECT_TRUE(edit->stepTimer.enabled());
  EXPECT_EQ(edit->playButton.caption(), "Stop");
  pressKey(*edit, {kSpaceKey, 0, true}, kFree);
  EXPECT_TRUE(edit->stepTimer.enabled()) << "a held Space does not stop again";
  pressKey(*edit, {kSpaceKey, 0, false}, kText);
  EXPECT_TRUE(edit->stepTimer.enabled()) << "the name box types Space";
  // Ctrl+Space plays from the name box, so here, with play running, it stops it.
  pressKey(*edit, {kSpaceKey, kCtrlModifier, false}, kText);
  EXPECT_FALSE(edit->stepTimer.enabled());
  EXPECT_EQ(edit->playButton.caption(), "Play");
}

// Getting Started, as written: tick a box (the focus stays on it), set a step, press Space. Space
// plays from the box and does not untick it; Enter is the key that ticks a focused box.
TEST_F(Keys, TickABoxThenSpacePlays) {
  // The channel's on box is a check box, so its focus kind is TakesSpace and Enter on it is a
  // press.
  const FocusKind onBox = focusKindOf(&edit->channelSwitch[0]);
  EXPECT_EQ(keyAction({kReturnKey, 0, false}, onBox).kind, KeyAction::Press);
  channelWithSteps(0, {0});
  pressKey(*edit, {kSpaceKey, 0, false}, onBox);
  EXPECT_TRUE(edit->stepTimer.enabled());
  EXPECT_EQ(edit->channelSwitch[0].value(), 1) << "the box keeps its tick";
  // The Play button is TakesSpace too, so Space there takes the PlayStop path and toggles play
  // only once.
  pressKey(*edit, {kSpaceKey, 0, false}, focusKindOf(&edit->playButton));
  EXPECT_FALSE(edit->stepTimer.enabled()) << "Space on the focused Play button stops once";
}

// The Menu key and Shift+F10 open a focused pad's sound menu, as its right press does.
TEST_F(Keys, MenuKeyOpensAPadsSoundMenu) {
  // Only the bare Menu key and Shift+F10 open the menu; plain F10 and Ctrl+Menu do not.
  EXPECT_TRUE(opensContextMenu({kMenuKey, 0, false}));
  EXPECT_TRUE(opensContextMenu({kF10Key, kShiftModifier, false}));
  EXPECT_FALSE(opensContextMenu({kF10Key, 0, false}));
  EXPECT_FALSE(opensContextMenu({kMenuKey, kCtrlModifier, false}));
  platform.popupChoice = 12;  // "05 COWBELL"
  // Opening pad 4's sound menu shows one popup; the choice the fake platform returns lands in
  // padMap[3] and sets the pad's label to that sound's short name.
  edit->pads.openSoundMenu(3);
  EXPECT_EQ(platform.popups, 1);
  EXPECT_EQ(edit->padMap[3], 12);
  EXPECT_EQ(edit->padLabel[3].caption(), "Cowbell");
}

// What a screen reader says: controls without a telling caption are named, a slot says whether it
// is stored, a pad its sound, and sliders are read and set in their units.
TEST_F(Keys, ControlsAreNamedAndSlidersSpeakTheirUnits) {
  EXPECT_EQ(edit->channelSwitch[0].accessibleName(), "Channel 1 on, 02 SNARE 2");
  EXPECT_EQ(edit->resetButton[2].accessibleName(), "Reset Channel 3 volume, pan and pitch");
  EXPECT_NE(edit->slotButton[1].accessibleName().find("Slot A 2, empty"), std::string::npos);
  // rfind at position 0 tests a prefix: the name starts with "Pad 1, " and, by the next check,
  // goes on to name the sound.
  EXPECT_EQ(edit->padButton[0].accessibleName().rfind("Pad 1, ", 0), 0u);
  EXPECT_NE(edit->padButton[0].accessibleName(), "Pad 1, ");
  channelWithSteps(0, {0});
  // Storing the pattern and then clicking slot A 2 puts it in that slot, so its name changes from
  // empty to stored.
  edit->storeButton.click();
  edit->slotButton[1].click();
  EXPECT_NE(edit->slotButton[1].accessibleName().find("Slot A 2, stored"), std::string::npos)
      << edit->slotButton[1].accessibleName();

  // Each row is a raw slider value and the same setting in the slider's units; both directions
  // must agree, e.g. volume -600 reads as -6.0 and -6.0 sets -600.
  struct Case {
    const ScrollBar* bar;
    int value;
    double units;
  };
  const Case cases[] = {{&edit->tempoSlider, 250, 120.0},
                        {&edit->volumeSlider[0], -600, -6.0},
                        {&edit->panSlider[0], -4000, -40.0},
                        {&edit->pitchSlider[0], 7500, 22500.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.bar->inUnits(c.value), c.units) << c.bar->toolTip();
    EXPECT_EQ(c.bar->fromUnits(c.units), c.value) << c.bar->toolTip();
  }
  // 128 in units has no exact slider value, so fromUnits gives the nearest one, 266.
  EXPECT_EQ(edit->tempoSlider.fromUnits(128.0), 266) << "the nearest step length: 234 ms";
}

TEST_F(Keys, ShortcutListingNamesEveryKeyOfTheMenus) {
  // Each key text may be listed only once; emplace returns false on a duplicate.
  const std::vector<ShortcutRow> rows = keyboardShortcuts(*edit);
  std::map<std::string, std::string> byKeys;
  for (const ShortcutRow& row : rows) {
    EXPECT_TRUE(byKeys.emplace(row.keys, row.action).second) << row.keys << " listed twice";
  }
  EXPECT_EQ(byKeys["Ctrl+O"], "Open Pattern");
  EXPECT_EQ(byKeys["Ctrl+Shift+S"], "Save Song As");
  EXPECT_EQ(byKeys["Ctrl+Q"], "Exit");
  EXPECT_EQ(byKeys["Alt+F"], "Open the File menu");
  EXPECT_EQ(byKeys["Alt+H"], "Open the Help menu");
  // The pad keys appear as two ranges rather than sixteen rows.
  EXPECT_TRUE(byKeys.count("Space") && byKeys.count("1 ... 8") && byKeys.count("Q ... I"));
  EXPECT_EQ(byKeys["Ctrl+E"], "Export Mix");
  // Undo and Redo keep their keys while their captions name the step they would take.
  EXPECT_EQ(byKeys["Ctrl+Z"], "Undo");
  EXPECT_EQ(byKeys["Ctrl+Shift+Z, Ctrl+Y"], "Redo");
  EXPECT_EQ(byKeys["Alt+E"], "Open the Edit menu");
  EXPECT_EQ(byKeys["Shift+Up, Shift+Down"],
            "Make the set step under the step cursor louder or softer (accent)");
}

TEST_F(Keys, HelpItemsShowTheListingAndTheAboutBox) {
  // The menu bar has exactly four menus in this order, and Help has three items in the order
  // checked below.
  ASSERT_EQ(edit->menuBarMenus().size(), 4u);
  EXPECT_EQ(edit->menuBarMenus()[0], &edit->fileMenu);
  EXPECT_EQ(edit->menuBarMenus()[1], &edit->editMenu);
  EXPECT_EQ(edit->menuBarMenus()[2], &edit->kitMenu);
  EXPECT_EQ(edit->menuBarMenus()[3], &edit->helpMenu);
  ASSERT_EQ(edit->helpMenu.items().size(), 3u);
  EXPECT_EQ(edit->helpMenu.items()[0]->caption(), "Getting Started");
  EXPECT_EQ(edit->helpMenu.items()[1]->caption(), "Keyboard Shortcuts");
  EXPECT_EQ(edit->helpMenu.items()[2]->caption(), "About Rytmora");

  // Clicking the second Help item shows one message box, whose title and text the fake platform
  // records; each listing row is keys, a tab, then the action.
  edit->helpMenu.items()[1]->userClick();
  ASSERT_EQ(platform.titles.size(), 1u);
  EXPECT_EQ(platform.titles[0], "Keyboard Shortcuts");
  EXPECT_NE(platform.messages[0].find("Ctrl+Shift+O\tOpen Song"), std::string::npos)
      << platform.messages[0];

  // A library added at run time joins the About text beside SDL and libsndfile, whose versions are
  // checked only by their major number.
  edit->help.addLibrary({"Toolkit", "9.8.7"});
  edit->helpMenu.items()[2]->userClick();
  ASSERT_EQ(platform.titles.size(), 2u);
  EXPECT_EQ(platform.titles[1], "About Rytmora");
  const std::string& about = platform.messages[1];
  EXPECT_NE(about.find(std::string("Version\t") + kProgramVersion), std::string::npos) << about;
  EXPECT_NE(about.find(std::string("Licence\t") + kProgramLicence), std::string::npos) << about;
  EXPECT_NE(about.find("SDL\t2."), std::string::npos) << about;
  EXPECT_NE(about.find("libsndfile\t1."), std::string::npos) << about;
  EXPECT_NE(about.find("Toolkit\t9.8.7"), std::string::npos) << about;
}

class ToolTips : public EditFixture {};

TEST_F(ToolTips, EveryControlThatActsSaysWhatInOneLine) {
  // The id joins name and index, so failures tell apart controls that share one name in an array.
  for (Control* c : edit->controls()) {
    const std::string id = c->name() + "(" + std::to_string(c->index()) + ")";
    switch (c->kind()) {
      case ControlKind::PushButton:
      case ControlKind::CheckBox:
      case ControlKind::OptionButton:
      case ControlKind::ComboBox:
      case ControlKind::ListBox:
      case ControlKind::TextBox:
      case ControlKind::ScrollBar:
        EXPECT_FALSE(c->toolTip().empty()) << id;
        break;
      case ControlKind::Canvas:
        // Canvases need a tip as well, except the grid panel.
        if (c != &edit->gridPanel) {
          EXPECT_FALSE(c->toolTip().empty()) << id;
        }
        break;
      default:
        break;
    }
    // Every tip, required or not, must fit on one line.
    EXPECT_EQ(c->toolTip().find('\n'), std::string::npos) << id;
  }
  EXPECT_NE(edit->percussionSetLabel.toolTip().find("does nothing"), std::string::npos);
  EXPECT_NE(edit->playButton.toolTip().find("Space"), std::string::npos);
}

TEST_F(ToolTips, PadsNameTheirKeys) {
  // Pads 1, 8, 9 and 16 are the first and last keys of both rows.
  const std::pair<int, const char*> cases[] = {{0, "(1)"}, {7, "(8)"}, {8, "(Q)"}, {15, "(I)"}};
  for (const auto& [pad, key] : cases) {
    const std::string& tip = edit->padButton[pad].toolTip();
    EXPECT_NE(tip.find("pad " + std::to_string(pad + 1)), std::string::npos) << tip;
    EXPECT_NE(tip.find(key), std::string::npos) << tip;
  }
}

TEST_F(ToolTips, DeviceChooserShowsTheWholeNameOfItsChoiceAndThatItChangesNothing) {
  const std::string longName = "A sound card whose name is far longer than the chooser is wide";
  edit->deviceChooser.addItem("Short");
  edit->deviceChooser.addItem(longName);
  // Selecting the last item picks the long name, as a user would.
  edit->deviceChooser.userSelect(edit->deviceChooser.listCount() - 1);
  const std::string& tip = edit->deviceChooser.toolTip();
  EXPECT_NE(tip.find(longName), std::string::npos) << tip;
  EXPECT_NE(tip.find("does not change where sound goes"), std::string::npos) << tip;

  // With no items left the tip says there is no device; deviceChooserToolTip builds that text from
  // the chooser directly.
  edit->deviceChooser.clear();
  EXPECT_NE(deviceChooserToolTip(edit->deviceChooser).find("no device"), std::string::npos);
}

class DroppedFiles : public EditFixture {
 protected:
  // Each test gets its own new folder, and TearDown removes it with everything written into it.
  void SetUp() override {
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-drop");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Only the last extension counts, in any case; a bare ".drm" and a folder named like a pattern
// file are not patterns.
TEST(DroppedFileKind, ByExtensionInAnyCase) {
  const std::pair<const char*, DroppedFileKind> cases[] = {
      {"/home/u/beat.drm", DroppedFileKind::Pattern},
      {"/home/u/BEAT.DRM", DroppedFileKind::Pattern},
      {"/home/u/tune.sng", DroppedFileKind::Song},
      {"tune.Sng", DroppedFileKind::Song},
      {"/home/u/beat.drm.wav", DroppedFileKind::Sample},
      {"/home/u/beat.drm.txt", DroppedFileKind::None},
      {"/home/u/.drm", DroppedFileKind::None},
      {"/home/u.drm/notes", DroppedFileKind::None},
      {"", DroppedFileKind::None},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(droppedFileKind(path), kind) << path;
}

TEST_F(DroppedFiles, PatternAndSongOpenAsTheMenuWouldOpenThem) {
  // Steps 3 and 17 on channel 3 and a new sound on pad 1 give the saved pattern content that is
  // easy to check after reopening.
  channelWithSteps(2, {3, 17});
  edit->pads.setPadSound(0, 12);
  const fs::path pattern = dir / "Groove.DRM";
  ASSERT_TRUE(edit->files.writePattern(pattern.string()));
  // Clearing the window after saving means every value checked below must have come from the
  // dropped file.
  edit->shell.initialize();
  ASSERT_EQ(edit->channels[2].stepOn[3], 0);

  EXPECT_TRUE(openDroppedFile(*edit, pattern.string()));
  EXPECT_EQ(edit->channels[2].stepOn[3], 1);
  EXPECT_EQ(edit->channels[2].stepOn[17], 1);
  EXPECT_EQ(edit->padMap[0], 12);
  // Dropping a pattern also stores it, and it goes into the first free slot.
  EXPECT_EQ(edit->patternSlots[0].stored, kTrue) << "the first free slot holds it";
  EXPECT_EQ(edit->patternSlots[0].sourceFile, pattern.string());

  // Putting the pattern on the song list gives the saved song one entry, which reopening must
  // restore.
  edit->bank.addToSongList();
  const fs::path song = dir / "set.sng";
  ASSERT_TRUE(edit->files.writeSong(song.string()));
  edit->shell.initialize();
  EXPECT_TRUE(openDroppedFile(*edit, song.string()));
  EXPECT_EQ(edit->songList.listCount(), 1);
  EXPECT_EQ(edit->patternSlots[0].stored, kTrue);
  EXPECT_TRUE(edit->playModeOption[1].value()) << "Song mode, as Open Song selects it";
  EXPECT_EQ(edit->lastFileName, song.string());
  // No message box appeared, so neither open reported a problem.
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(DroppedFiles, DamagedOrUnknownFilesChangeNothing) {
  channelWithSteps(1, {5});
  const fs::path damaged = dir / "broken.drm";
  // A four-byte file with a pattern extension, which cannot be read as a pattern.
  std::ofstream(damaged, std::ios::binary) << std::string("\xff\xff\xff\x7f", 4);
  const fs::path other = dir / "notes.txt";
  std::ofstream(other) << "not a pattern";

  EXPECT_FALSE(openDroppedFile(*edit, damaged.string()));
  EXPECT_EQ(platform.messages.size(), 1u) << "the user hears why";
  EXPECT_FALSE(openDroppedFile(*edit, other.string()));
  EXPECT_EQ(platform.messages.size(), 1u) << "a file of no known kind is simply not taken";
  // The step set before the drops and the still empty slot show that neither failed drop changed
  // the window.
  EXPECT_EQ(edit->channels[1].stepOn[5], 1);
  EXPECT_EQ(edit->patternSlots[0].stored, kFalse);
}

}  // namespace
}  // namespace ry::test
