// Undo and redo through the window model: every kind of edit is one step that undo takes back
// exactly and redo does again; random runs of edits undone and redone whole; the cascades a
// restore must not run; the clock left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/files/FileCommands.h"
#include "app/session/EditorSnapshot.h"
#include "files/AtomicFile.h"
#include "support/EditFixture.h"
#include "support/EditorState.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

// Key code that the song list's userKeyDown takes as a request to delete the selected entry; the
// tests use it both on a selected entry and on an empty list.
constexpr int kDeleteKey = 46;

// Helpers that drive the editor only through user-level events (presses, drags, clicks), so each
// helper records the same undo steps a user's gesture would.
class Undo : public EditFixture {
 public:
  using EditFixture::platform;
  // A press and release of the left button on a cell.
  void clickCell(int c, int step) {
    // For step 5 the press lands at x = 150 * 5 + 40 = 790, y = 100, on row c.
    const double x = 150.0 * step + 40;
    edit->gridRow[c].userMouseDown(kLeftButton, x, 100);
    edit->gridRow[c].userMouseUp(kLeftButton, x, 100);
  }
  // Every value is one drag position and the single release ends the drag;
  // ADragIsOneStepAndAClickOnTheBarAnother checks that such a run of positions is one undo step.
  void drag(ScrollBar& bar, std::initializer_list<int> values) {
    for (int v : values) bar.userDrag(v);
    bar.userRelease();
  }
  // Store arms the store and the slot click completes it: the "a store into a slot" case shows
  // slot 4 named "A 5" in the step.
  void storeInto(int s) {
    edit->storeButton.userClick();
    edit->slotButton[s].userClick();
  }
  // Each undo click moves back one step, so the loop ends with the history at its oldest state.
  void undoAll() {
    while (edit->history.canUndo()) edit->undoItem.userClick();
  }
  // Mirror of undoAll: each redo click moves forward one step until none is left.
  void redoAll() {
    while (edit->history.canRedo()) edit->redoItem.userClick();
  }
};

// One row of the parameterized table: an optional preparation, then a single user action that must
// be exactly one named undo step.
struct StepCase {
  // Also the source of the test name, of which only letters and digits are kept.
  const char* what;
  // May be null; whatever steps it records stay in the history below the one being checked.
  std::function<void(Undo&, Edit&)> setUp;   // not undone by the test
  std::function<void(Undo&, Edit&)> action;  // one user action
  // Expected text after "Undo " and "Redo " in the Edit menu captions.
  const char* stepName;
};

// The file the cases open, written from a state unlike the start's.
std::string patternFileFor(Edit& e, const std::filesystem::path& dir) {
  // The file goes into the test's own folder, so each test writes a fresh copy.
  const std::string path = (dir / "beat.drm").string();
  Edit& w = e;
  // Changes a grid step and channel 3's volume so the written pattern differs from the editor's
  // starting state.
  w.grid.toggleStep(3, 975, 6);
  w.volumeSlider[3].setValue(-700);
  w.files.writePattern(path);
  // The same toggle again and volume 0 put the editor back, so the file on disk differs from what
  // is shown and opening it is a visible change.
  w.grid.toggleStep(3, 975, 6);
  w.volumeSlider[3].setValue(0);
  return path;
}

// Each preparation leaves the editor where the action has something to change; the test asserts
// that it does.
const StepCase kStepCases[] = {
    {"a grid cell", nullptr, [](Undo& t, Edit&) { t.clickCell(2, 5); }, "Set Step"},
    {"a set cell cleared", [](Undo& t, Edit&) { t.clickCell(2, 5); },
     [](Undo& t, Edit&) { t.clickCell(2, 5); }, "Clear Step"},
    {"Clear Grid", [](Undo& t, Edit&) { t.clickCell(0, 1), t.clickCell(4, 30); },
     [](Undo&, Edit& e) { e.clearGridButton.userClick(); }, "Clear Grid"},
    {"a channel switched on", nullptr, [](Undo&, Edit& e) { e.channelSwitch[1].userClick(); },
     "Channel 2 On"},
    {"a channel's sound", nullptr, [](Undo&, Edit& e) { e.soundChooser[0].userSelect(17); },
     "Sound of Channel 1"},
    {"a volume drag", [](Undo&, Edit& e) { e.channelSwitch[0].userClick(); },
     [](Undo& t, Edit& e) {
       // Three positions and one release make one step named after channel 1's volume.
       t.drag(e.volumeSlider[0], {-10, -200, -900});
     },
     "Volume of Channel 1"},
    {"a pan click", nullptr, [](Undo&, Edit& e) { e.panSlider[5].userSetValue(2500); },
     "Pan of Channel 6"},
    {"a pitch drag", [](Undo&, Edit& e) { e.channelSwitch[7].userClick(); },
     [](Undo& t, Edit& e) {
       t.drag(e.pitchSlider[7], {7000, 4000});
     },
     "Pitch of Channel 8"},
    {"a reset",
     [](Undo& t, Edit& e) {
       // Pitch and volume are moved away from their start so the reset has something to restore;
       // these drags are steps of their own, left in place by the test.
       e.channelSwitch[2].userClick();
       t.drag(e.pitchSlider[2], {300});
       t.drag(e.volumeSlider[2], {-50});
     },
     [](Undo&, Edit& e) { e.resetButton[2].userClick(); }, "Reset Channel 3"},
    {"a tempo drag", nullptr,
     [](Undo& t, Edit& e) {
       t.drag(e.tempoSlider, {260, 300, 350});
     },
     "Tempo"},
    {"a store into a slot",
     [](Undo& t, Edit& e) {
       // A set cell gives the slot content, and the store is already armed, so the action's slot
       // click alone completes it.
       e.channelSwitch[1].userClick();
       t.clickCell(1, 3);
       e.storeButton.userClick();
     },
     [](Undo&, Edit& e) { e.slotButton[4].userClick(); }, "Store into A 5"},
    {"a recall",
     [](Undo& t, Edit& e) {
       // Slot 0 gets cell (0,0) on channel 0; the grid is then cleared and the channel switched
       // off, so the recall visibly brings both back.
       e.channelSwitch[0].userClick();
       t.clickCell(0, 0);
       t.storeInto(0);
       e.clearGridButton.userClick();
       e.channelSwitch[0].userClick();
     },
     [](Undo&, Edit& e) { e.slotButton[0].userClick(); }, "Recall A 1"},
    {"Clear Pattern",
     [](Undo& t, Edit& e) {
       // Clear Pattern needs a stored pattern to clear; slot 9 holds one.
       e.channelSwitch[0].userClick();
       t.storeInto(9);
     },
     [](Undo&, Edit& e) { e.clearPatternButton.userClick(); }, "Clear Pattern"},
    {"Add",
     [](Undo& t, Edit& e) {
       // Add needs a stored slot: with nothing stored it records no step, as
       // ActionsThatChangeNothingAreNoSteps checks.
       e.channelSwitch[0].userClick();
       t.storeInto(2);
     },
     [](Undo&, Edit& e) { e.addButton.userClick(); }, "Add to Pattern List"},
    {"Delete in the list",
     [](Undo& t, Edit& e) {
       // Two Adds give a list of two entries, and selecting index 1 makes the delete remove the
       // second.
       e.channelSwitch[0].userClick();
       t.storeInto(2);
       e.addButton.userClick();
       e.addButton.userClick();
       e.songList.userSelect(1);
     },
     [](Undo&, Edit& e) { e.songList.userKeyDown(kDeleteKey); }, "Delete from Pattern List"},
    {"Clear List",
     [](Undo& t, Edit& e) {
       // One entry, so clearing the list changes it.
       e.channelSwitch[0].userClick();
       t.storeInto(2);
       e.addButton.userClick();
     },
     [](Undo&, Edit& e) { e.clearSongListButton.userClick(); }, "Clear List"},
    {"Song mode, which recalls the first entry",
     [](Undo& t, Edit& e) {
       // After the grid is cleared, switching to song mode recalls slot 1 with cell (0,7), so one
       // step covers both the mode and the recall.
       e.channelSwitch[0].userClick();
       t.clickCell(0, 7);
       t.storeInto(1);
       e.addButton.userClick();
       e.clearGridButton.userClick();
     },
     [](Undo&, Edit& e) { e.playModeOption[1].userClick(); }, "Song Mode"},
    {"a typed name",
     [](Undo& t, Edit& e) {
       // A stored slot 0 exists, so the typed name has a pattern to land on.
       e.channelSwitch[0].userClick();
       t.storeInto(0);
     },
     [](Undo&, Edit& e) {
       // Two keys and a focus loss together make a single "Pattern Name" step.
       e.patternNameBox.userType('A', "A");
       e.patternNameBox.userType('B', "AB");
       e.patternNameBox.userLostFocus();
     },
     "Pattern Name"},
    {"a pad's sound", [](Undo& t, Edit&) { t.platform.popupChoice = 14; },
     [](Undo&, Edit& e) { e.padButton[6].userMouseDown(kRightButton); }, "Sound of Pad 7"},
    {"Initialize",
     [](Undo& t, Edit& e) {
       // Grid, slot, list and a pad's sound all differ from the start, so Initialize has several
       // things to reset.
       e.channelSwitch[4].userClick();
       t.clickCell(4, 4);
       t.storeInto(3);
       e.addButton.userClick();
       e.padButton[0].userMouseDown(kRightButton);
     },
     [](Undo&, Edit& e) { e.initializeItem.userClick(); }, "Initialize"},
};

// Combines the Undo helpers with a StepCase parameter.
class EveryEdit : public Undo, public ::testing::WithParamInterface<StepCase> {};

TEST_P(EveryEdit, IsOneNamedStepThatUndoTakesBackAndRedoDoesAgain) {
  const StepCase& c = GetParam();
  // Gives every pad popup an answer; "a pad's sound" replaces it with 14 in its preparation.
  platform.popupChoice = 3;
  if (c.setUp) c.setUp(*this, *edit);
  // describeEdits renders the edit state as text, so before and after can be compared and printed.
  const std::string before = describeEdits(*edit);
  const std::size_t steps = edit->history.undoCount();
  c.action(*this, *edit);
  const std::string after = describeEdits(*edit);
  // Taken after the action, so later checks prove undo and redo leave the file name as the action
  // left it.
  const std::string fileName = describeFileName(*edit);
  // A fatal assertion: a case whose action changes nothing would otherwise pass every later check
  // trivially.
  ASSERT_NE(before, after) << "the action changed nothing";
  EXPECT_EQ(edit->history.undoCount(), steps + 1);
  EXPECT_EQ(edit->undoItem.caption(), std::string("Undo ") + c.stepName);
  EXPECT_TRUE(edit->undoItem.enabled);

  edit->undoItem.userClick();
  // stateDifference yields an empty string on a match and readable differences otherwise.
  EXPECT_EQ(stateDifference(describeEdits(*edit), before), "");
  EXPECT_EQ(edit->redoItem.caption(), std::string("Redo ") + c.stepName);
  edit->redoItem.userClick();
  EXPECT_EQ(stateDifference(describeEdits(*edit), after), "");
  EXPECT_EQ(describeFileName(*edit), fileName);
}

// gtest accepts only letters, digits and underscores in parameter names, so "a grid cell" becomes
// "agridcell".
INSTANTIATE_TEST_SUITE_P(Edits, EveryEdit, ::testing::ValuesIn(kStepCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) {
    // The cast keeps negative char values out of isalnum, where they are undefined.
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
});

TEST_F(Undo, StepsShareTheSongListWhileItIsUnchanged) {
  // A long list copied into every step would make each edit cost as much as the whole list.
  edit->channelSwitch[0].userClick();
  storeInto(0);
  // 300 entries make copying the list at each step measurable against sharing it.
  for (int i = 0; i < 300; ++i) edit->addButton.userClick();
  const EditorSnapshot before = takeSnapshot(*edit);
  edit->gridRow[2].userMouseDown(kLeftButton, 160, 50);
  edit->gridRow[2].userMouseUp(kLeftButton, 160, 50);
  // Passing the previous snapshot lets unchanged parts be shared with it; the song list pointer
  // below proves it was.
  const EditorSnapshot afterGrid = takeSnapshot(*edit, &before);
  EXPECT_EQ(afterGrid.songEntries.get(), before.songEntries.get()) << "shared, not copied";
  EXPECT_FALSE(afterGrid == before);

  edit->addButton.userClick();
  const EditorSnapshot afterAdd = takeSnapshot(*edit, &afterGrid);
  // A changed list gets a new object, while the old snapshot keeps its 300 entries.
  EXPECT_NE(afterAdd.songEntries.get(), afterGrid.songEntries.get());
  EXPECT_EQ(afterAdd.songEntries->size(), before.songEntries->size() + 1);
  EXPECT_EQ(before.songEntries->size(), 300u) << "a shared list is never changed in place";

  // The first undo takes back the Add, the second the grid click, leaving the 300-entry list of
  // the first snapshot.
  edit->undoItem.userClick();
  edit->undoItem.userClick();
  EXPECT_EQ(edit->songList.items(), *before.songEntries);
  EXPECT_TRUE(takeSnapshot(*edit).sameEdits(before));
}

TEST_F(Undo, OpeningFilesIsOneStepEach) {
  // An empty folder of its own, so the byte listing below sees only this test's files.
  const auto dir = freshTestFolder("rytmora-undo");
  const std::string patternPath = patternFileFor(*edit, dir);
  const std::string songPath = (dir / "song.sng").string();
  edit->channelSwitch[5].userClick();
  // Slot 6 with cell (5,9) and one list entry go into the song file; Initialize then empties the
  // editor so opening either file changes it.
  clickCell(5, 9);
  storeInto(6);
  edit->addButton.userClick();
  ASSERT_TRUE(edit->files.writeSong(songPath));
  edit->initializeItem.userClick();
  // Every file in the folder with its bytes: undo and redo must leave them all alone.
  const auto files = [&dir] {
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      std::string bytes;
      readWholeFile(f.path().string(), bytes);
      // One line per file with name, size and a hash of its bytes, so any write by undo or redo
      // changes the listing.
      all += f.path().filename().string() + " " + std::to_string(bytes.size()) + " " +
             std::to_string(std::hash<std::string>{}(bytes)) + "\n";
    }
    return all;
  };
  const std::string filesBefore = files();

  // Pattern first, then song; each open is checked as its own step.
  for (const auto& [item, path, name] :
       {std::tuple{&edit->openPatternItem, patternPath, "Open Pattern"},
        std::tuple{&edit->openSongItem, songPath, "Open Song"}}) {
    const std::string before = describeEdits(*edit);
    // The queued answer is the path the open dialog returns.
    platform.openAnswers.push_back(path);
    item->userClick();
    const std::string after = describeEdits(*edit);
    const std::string fileName = describeFileName(*edit);
    ASSERT_NE(before, after) << name;
    // undoName is the bare step name, without the "Undo " prefix of the menu caption.
    EXPECT_EQ(edit->history.undoName(), name);
    edit->undoItem.userClick();
    EXPECT_EQ(stateDifference(describeEdits(*edit), before), "") << name;
    // The file name stays as the open set it even though the edits go back.
    EXPECT_EQ(describeFileName(*edit), fileName) << name << ": undo leaves the file name";
    edit->redoItem.userClick();
    EXPECT_EQ(stateDifference(describeEdits(*edit), after), "") << name;
    EXPECT_EQ(describeFileName(*edit), fileName) << name;
  }
  // No message box was shown and no file in the folder was touched.
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(files(), filesBefore);
}

// The file name label and the last file name are set by opening, saving and recalling only:
// undo and redo of the steps around such a command leave them as it set them.
struct FileNameCase {
  // Description used by PrintTo and for the test name.
  const char* what;
  // Gives the editor a file name in `dir` with the commands a user has.
  std::function<void(Undo&, Edit&, const std::filesystem::path& dir)> nameIt;
};

// Each case gives the editor a file name through a different user command.
const FileNameCase kFileNameCases[] = {
    {"Save Pattern As",
     [](Undo& t, Edit& e, const std::filesystem::path& dir) {
       // Answer for the save dialog that Save Pattern As opens.
       t.platform.saveAnswers.push_back((dir / "first.drm").string());
       e.savePatternItem.userClick();
     }},
    {"Save Song As",
     [](Undo& t, Edit& e, const std::filesystem::path& dir) {
       t.platform.saveAnswers.push_back((dir / "first.sng").string());
       e.saveSongItem.userClick();
     }},
    {"Open Song",
     [](Undo& t, Edit& e, const std::filesystem::path& dir) {
       const std::string path = (dir / "opened.sng").string();
       // writeSong reports success; the song is written from the current editor first, then
       // opened.
       ASSERT_TRUE(e.files.writeSong(path));
       t.platform.openAnswers.push_back(path);
       e.openSongItem.userClick();
     }},
    {"Recall of a slot opened from a file",
     [](Undo& t, Edit& e, const std::filesystem::path& dir) {
       const std::string path = patternFileFor(e, dir);
       t.platform.openAnswers.push_back(path);
       e.openPatternItem.userClick();
       // The label is overwritten by hand, so only the recall itself can put a file name back on
       // it.
       e.fileNameLabel.setCaption("shown before the recall");
       // A recall of the slot currently shown.
       e.slotButton[e.currentSlot].userClick();
     }},
};

// gtest finds this by argument-dependent lookup and prints a failing case by its description.
void PrintTo(const FileNameCase& c, std::ostream* os) {
  *os << c.what;
}

class FileNameAcrossUndo : public Undo, public ::testing::WithParamInterface<FileNameCase> {};

TEST_P(FileNameAcrossUndo, StaysAsTheCommandSetIt) {
  const auto dir = freshTestFolder("ry-name");
  // A step before the command, so undoAll has something to take back past it.
  clickCell(1, 4);
  GetParam().nameIt(*this, *edit, dir);
  const std::string label = edit->fileNameLabel.caption();
  const std::string last = edit->lastFileName;
  ASSERT_FALSE(label.empty());
  ASSERT_TRUE(platform.messages.empty());
  // A step after the command, so redoAll crosses the command's point as well.
  clickCell(1, 9);
  undoAll();
  EXPECT_EQ(edit->fileNameLabel.caption(), label) << "after undo";
  EXPECT_EQ(edit->lastFileName, last) << "after undo";
  redoAll();
  EXPECT_EQ(edit->fileNameLabel.caption(), label) << "after redo";
  EXPECT_EQ(edit->lastFileName, last) << "after redo";
  // A later save names another file: redoing steps from before it does not bring the older
  // name back.
  undoAll();
  // A save after everything was undone; redoing the older steps must not restore the first name.
  platform.saveAnswers.push_back((dir / "second.drm").string());
  edit->savePatternItem.userClick();
  // On failure the message boxes shown are printed, since a failed save would report there.
  ASSERT_EQ(edit->lastFileName, (dir / "second.drm").string())
      << ::testing::PrintToString(platform.messages);
  redoAll();
  EXPECT_EQ(edit->fileNameLabel.caption(), (dir / "second.drm").string());
  EXPECT_EQ(edit->lastFileName, (dir / "second.drm").string());
  // clickCell(1, 9) was undone and is back after redoAll.
  EXPECT_EQ(edit->channels[1].stepOn[9], 1) << "the steps themselves are redone";
}

INSTANTIATE_TEST_SUITE_P(Commands, FileNameAcrossUndo, ::testing::ValuesIn(kFileNameCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST_F(Undo, AStepThatChangesOnlyTheFileNameIsNoStep) {
  // A recall of the slot the editor already shows changes only the label.
  const auto dir = freshTestFolder("rytmora-undo-label-only");
  // Opening gives the editor a file name and a current slot.
  platform.openAnswers.push_back(patternFileFor(*edit, dir));
  edit->openPatternItem.userClick();
  // The first recall puts the file name on the label; the caption is then changed by hand.
  edit->slotButton[edit->currentSlot].userClick();
  edit->fileNameLabel.setCaption("another");
  edit->history.resync();
  const std::size_t steps = edit->history.undoCount();
  // This recall changes only the label, so no step is added.
  edit->slotButton[edit->currentSlot].userClick();
  ASSERT_NE(edit->fileNameLabel.caption(), "another");
  EXPECT_EQ(edit->history.undoCount(), steps) << "its undo would change nothing the user sees";
}

// Random user actions through the window model, from the user's own methods.
class RandomEdits : public Undo {
 protected:
  // Writes the pattern file and a song file with slot 11 and one list entry, then Initialize, so
  // every random open changes the state.
  void SetUp() override {
    Undo::SetUp();
    dir = freshTestFolder("rytmora-undo-random");
    patternPath = patternFileFor(*edit, dir);
    songPath = (dir / "song.sng").string();
    edit->channelSwitch[2].setValue(1);
    edit->grid.toggleStep(2, 375, 2);
    edit->storeButton.click();
    edit->slotButton[11].click();
    edit->addButton.click();
    ASSERT_TRUE(edit->files.writeSong(songPath));
    edit->initializeItem.click();
    edit->channelSwitch[2].setValue(0);
  }

  // Picks one of 20 action kinds; grid clicks take 3 of the 20, the others one each.
  void randomAction(std::mt19937& rng) {
    // pick(n) returns 0 to n-1, so pick(3001) spans 0..3000; n must not be 0.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Edit& e = *edit;
    // The channel is drawn on every call, even when unused, so each seed yields a fixed sequence.
    const int c = pick(kChannels);
    switch (pick(20)) {
      case 0:
      case 1:
      case 2:
        clickCell(c, pick(kSteps));
        break;
      case 3:
        e.channelSwitch[c].userClick();
        break;
      case 4:
        e.soundChooser[c].userSelect(pick(kKitSize));
        break;
      case 5:
        // Two positions from -3000 to 0 and one release: one step.
        drag(e.volumeSlider[c], {-pick(3001), -pick(3001)});
        break;
      case 6:
        // Pan spans -10000 (L 100%) to 10000 (R 100%).
        e.panSlider[c].userSetValue(pick(20001) - 10000);
        break;
      case 7:
        // Pitch from 100 to 10000.
        drag(e.pitchSlider[c], {100 + pick(9901)});
        break;
      case 8:
        e.resetButton[c].userClick();
        break;
      case 9:
        // A tempo slider value v means 500 - v step ticks, so -400..350 covers 900 down to 150
        // ticks.
        drag(e.tempoSlider, {pick(751) - 400});
        break;
      case 10:
        e.clearGridButton.userClick();
        break;
      case 11:
        // With store armed half the time, the slot click is a store or a recall.
        if (pick(2)) e.storeButton.userClick();
        e.slotButton[pick(kSlots)].userClick();
        break;
      case 12:
        e.clearPatternButton.userClick();
        break;
      case 13:
        e.addButton.userClick();
        break;
      case 14:
        // Selecting only in a non-empty list keeps pick's n above 0.
        if (e.songList.listCount() > 0) e.songList.userSelect(pick(e.songList.listCount()));
        if (pick(2)) e.songList.userKeyDown(kDeleteKey);
        if (pick(4) == 0) e.clearSongListButton.userClick();
        break;
      case 15:
        e.playModeOption[pick(2)].userClick();
        break;
      case 16: {
        std::string text = e.patternNameBox.text();
        // k runs from pick(4) down to 0, so one to four keys are typed.
        for (int k = pick(4); k >= 0; --k) {
          const char ch = static_cast<char>('a' + pick(26));
          // Each key is passed with the box's full text after it.
          e.patternNameBox.userType(ch, text += ch);
        }
        // Without a focus loss the name may stay pending into the next action.
        if (pick(2)) e.patternNameBox.userLostFocus();
        break;
      }
      case 17:
        platform.popupChoice = pick(kKitSize);
        e.padButton[pick(kPads)].userMouseDown(kRightButton);
        break;
      case 18:
        // Initialize only in one of three draws of this case, as it wipes everything.
        if (pick(3) == 0) e.initializeItem.userClick();
        break;
      case 19: {
        const bool pattern = pick(2) == 1;
        platform.openAnswers.push_back(pattern ? patternPath : songPath);
        (pattern ? e.openPatternItem : e.openSongItem).userClick();
      }
        // An answer the dialog did not take is dropped so it cannot answer a later open.
        platform.openAnswers.clear();
        break;
    }
  }

  std::filesystem::path dir;
  std::string patternPath, songPath;
};

// Twelve fixed seeds make every failure reproducible with its seed number.
TEST_F(RandomEdits, UndoingAllGivesTheStateBeforeAndRedoingAllTheStateAfter) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    // Each round starts where the last left off, after undo and redo: the history keeps working.
    // The set-up's own steps stay.
    const std::string before = describeEdits(*edit);
    // Undo stops here, leaving the set-up's steps and earlier rounds in place.
    const std::size_t stepsBefore = edit->history.undoCount();
    for (int i = 0; i < 40; ++i) randomAction(rng);
    const std::string after = describeEdits(*edit);
    const std::string fileName = describeFileName(*edit);
    // Forty actions must record at least one step, or the round proves nothing.
    ASSERT_GT(edit->history.undoCount(), stepsBefore) << "seed " << seed;
    while (edit->history.undoCount() > stepsBefore) edit->undoItem.userClick();
    ASSERT_EQ(stateDifference(describeEdits(*edit), before), "") << "seed " << seed;
    ASSERT_EQ(describeFileName(*edit), fileName) << "seed " << seed;
    // Redo runs to the newest step, which is the state after the forty actions.
    redoAll();
    ASSERT_EQ(stateDifference(describeEdits(*edit), after), "") << "seed " << seed;
    ASSERT_EQ(describeFileName(*edit), fileName) << "seed " << seed;
  }
  // No action or restore showed a message box in any round.
  EXPECT_EQ(platform.messages, std::vector<std::string>{});
}

TEST_F(Undo, RestoringRunsNoCascade) {
  // Slot 0 holds a pattern with channel 0 on; the editor then has something else.
  edit->channelSwitch[0].userClick();
  clickCell(0, 0);
  storeInto(0);
  edit->addButton.userClick();
  edit->soundChooser[0].userSelect(3);
  edit->clearGridButton.userClick();
  // The recall restores slot 0's pattern over the cleared grid.
  edit->slotButton[0].userClick();  // a recall
  // Slots, event pumping and the voice's play count are taken so the restores can be shown to
  // touch none of them.
  const auto slots = edit->patternSlots;
  const int events = platform.doEventsCalls;
  const auto voice = edit->channelVoices[0];
  const int plays = voice->playCalls();

  // The recall's step is the latest, so it is taken back first.
  edit->undoItem.userClick();  // takes the recall back
  edit->undoItem.userClick();  // and Clear Grid
  edit->redoItem.userClick();
  edit->redoItem.userClick();

  // Nothing let pending events run (a tick could have played a half-restored pattern), nothing
  // was stored, nothing played, and the song list's selection recalled nothing.
  EXPECT_EQ(platform.doEventsCalls, events);
  EXPECT_EQ(edit->patternSlots, slots);
  EXPECT_EQ(voice->playCalls(), plays);
  // Both redos were taken, so nothing is left to redo.
  EXPECT_EQ(edit->history.redoCount(), 0u);
}

TEST_F(Undo, RestoringASoundGivesTheRowAVoiceOfThatSound) {
  const auto before = edit->channelVoices[4];
  // Sound 20 replaces the voice of row 4.
  edit->soundChooser[4].userSelect(20);
  edit->undoItem.userClick();
  ASSERT_TRUE(edit->channelVoices[4]);
  // The restore builds a new voice rather than reusing the original object.
  EXPECT_NE(edit->channelVoices[4], before) << "a new voice, as a sound choice makes";
  // The new voice holds data of the size the original sound had.
  EXPECT_EQ(edit->channelVoices[4]->data().size(), before->data().size());
}

TEST_F(Undo, NeverStartsOrStopsTheClockAndActsAtTheNextStep) {
  channelWithSteps(0, {0, 1, 2, 3, 4, 5, 6, 7});
  edit->playButton.userClick();
  // At the default 250 ticks a step, 500 ticks sound steps 0 and 1.
  ticks(250 * 2);  // steps 0 and 1 have sounded
  const auto& voice = edit->channelVoices[0];
  ASSERT_EQ(voice->playCalls(), 2);
  // Clearing while playing silences step 2, which is due within the next 250 ticks.
  edit->clearGridButton.userClick();
  ticks(250);
  EXPECT_EQ(voice->playCalls(), 2) << "step 2 was cleared";
  // Undo restores the steps without stopping playback.
  edit->undoItem.userClick();
  EXPECT_EQ(edit->playButton.caption(), "Stop");
  EXPECT_TRUE(edit->stepTimer.enabled());
  ticks(250);
  EXPECT_EQ(voice->playCalls(), 3) << "the step after the undo sounds";
  // Redo clears again, so step 4 stays silent.
  edit->redoItem.userClick();
  ticks(250);
  EXPECT_EQ(voice->playCalls(), 3);
  EXPECT_EQ(edit->playButton.caption(), "Stop");

  // Stopped first, so the undo after it is checked not to start the clock.
  edit->playButton.userClick();
  edit->undoItem.userClick();
  EXPECT_EQ(edit->playButton.caption(), "Play");
  EXPECT_FALSE(edit->stepTimer.enabled());
}

TEST_F(Undo, EditsAndUndoWhilePlayingLeaveTheClocksCountsAlone) {
  channelWithSteps(0, {0, 1, 2, 3});
  edit->tempoSlider.setValue(350);  // 200 BPM, 150 ticks a step
  edit->playButton.userClick();
  // 220 ticks is 70 into step 1; step 2 is due at 300, 80 ticks later.
  ticks(150 + 70);
  // The step, tick counter, cursor position and song position that the edits must leave alone.
  const auto counts = [this] {
    return std::tuple{edit->stepIndex, edit->tickCount, edit->stepCursor.x1(), edit->songPosition};
  };
  const auto before = counts();
  clickCell(5, 5);
  edit->clearGridButton.userClick();
  edit->undoItem.userClick();
  edit->undoItem.userClick();
  edit->redoItem.userClick();
  EXPECT_EQ(counts(), before);
  const int plays = edit->channelVoices[0]->playCalls();
  // 220 + 79 = 299 ticks: step 2 must not have sounded yet; one more tick reaches 300.
  ticks(79);
  EXPECT_EQ(edit->channelVoices[0]->playCalls(), plays) << "not a tick early";
  ticks(1);
  EXPECT_EQ(edit->channelVoices[0]->playCalls(), plays + 1) << "nor a tick late";
}

TEST_F(Undo, PlayStopAndTheSongsRecallsAreNoSteps) {
  edit->channelSwitch[0].userClick();
  clickCell(0, 0);
  storeInto(0);
  edit->addButton.userClick();
  // Song mode with the one-entry list.
  edit->playModeOption[1].userClick();
  const std::size_t steps = edit->history.undoCount();
  edit->playButton.userClick();
  // 250 ticks by 32 steps by 2 is two passes of the pattern, enough for the one-entry song to end.
  ticks(250 * 32 * 2);
  EXPECT_EQ(edit->playButton.caption(), "Play") << "the song ended";
  EXPECT_EQ(edit->history.undoCount(), steps);
}

TEST_F(Undo, ADragIsOneStepAndAClickOnTheBarAnother) {
  const std::size_t steps = edit->history.undoCount();
  // Five positions, ending at 0, and one release.
  drag(edit->tempoSlider, {200, 150, 100, 50, 0});
  EXPECT_EQ(edit->history.undoCount(), steps + 1);
  // Each click on the bar is a step of its own.
  edit->tempoSlider.userSetValue(10);
  edit->tempoSlider.userSetValue(20);
  EXPECT_EQ(edit->history.undoCount(), steps + 3);
  edit->undoItem.userClick();
  edit->undoItem.userClick();
  EXPECT_EQ(edit->tempoSlider.value(), 0);
  // The third undo takes back the drag, back to 250 ticks, shown as " 120".
  edit->undoItem.userClick();
  EXPECT_EQ(edit->tempoSlider.value(), 250);
  EXPECT_EQ(edit->bpmDisplay.caption(), " 120");
  EXPECT_EQ(edit->stepTicks, 250);
}

TEST_F(Undo, TypingIsOneStepWithEveryKeyItTyped) {
  edit->channelSwitch[0].userClick();
  storeInto(0);
  // Each call passes the key just typed and the box's full text after it.
  for (std::string text : {"d", "dr", "dru", "drum"}) {
    edit->patternNameBox.userType(text.back(), text);
  }
  // The last key lands after its key-down; undo and redo still see it.
  clickCell(3, 3);
  // The first undo takes back the cell click, the second the whole typing.
  edit->undoItem.userClick();
  edit->undoItem.userClick();
  EXPECT_EQ(edit->patternNameBox.text(), "");
  EXPECT_EQ(edit->patternSlots[0].name, "");
  edit->redoItem.userClick();
  EXPECT_EQ(edit->patternNameBox.text(), "drum");
  EXPECT_EQ(edit->patternSlots[0].name, "dru") << "the name lands on the next key or focus loss";
}

TEST_F(Undo, ActionsThatChangeNothingAreNoSteps) {
  const std::size_t steps = edit->history.undoCount();
  // Each of these finds nothing to change: no stored slot, an empty list, the current play mode,
  // nothing typed.
  edit->addButton.userClick();             // nothing stored
  edit->songList.userKeyDown(kDeleteKey);  // empty list
  edit->clearSongListButton.userClick();
  edit->playModeOption[0].userClick();
  edit->patternNameBox.userLostFocus();
  EXPECT_EQ(edit->history.undoCount(), steps);
  // With no steps the captions carry no step name.
  EXPECT_FALSE(edit->undoItem.enabled);
  EXPECT_EQ(edit->undoItem.caption(), "Undo");
  EXPECT_EQ(edit->redoItem.caption(), "Redo");
}

TEST_F(Undo, ANewStepDropsWhatCouldBeRedone) {
  clickCell(0, 0);
  clickCell(0, 1);
  edit->undoItem.userClick();
  ASSERT_TRUE(edit->history.canRedo());
  // A new step after an undo clears the redo side.
  clickCell(0, 2);
  EXPECT_FALSE(edit->history.canRedo());
  EXPECT_FALSE(edit->redoItem.enabled);
  // Step 1 was undone and the redo dropped, so it stays off.
  EXPECT_EQ(edit->channels[0].stepOn[1], 0);
}

TEST_F(Undo, KeepsTheNewestStepsUpToItsDepth) {
  const std::size_t extra = 37;
  // kDepth steps plus 37 more than the history can keep.
  const std::size_t total = UndoHistory::kDepth + extra;
  for (std::size_t i = 0; i < total; ++i)
    clickCell(static_cast<int>(i % 8), static_cast<int>(i / 8 % 32));
  ASSERT_EQ(edit->history.undoCount(), UndoHistory::kDepth);
  ASSERT_GE(UndoHistory::kDepth, 200u);
  undoAll();
  // What is left is the effect of the steps that fell out of the history.
  int set = 0;
  for (const Channel& ch : edit->channels) {
    for (auto on : ch.stepOn) set += on;
  }
  // Undoing every kept step leaves only the 37 oldest clicks, which fell out of the history.
  EXPECT_EQ(set, static_cast<int>(extra));
}

TEST_F(Undo, NothingIsRecordedDuringStartup) {
  // Setting up the editor records no step.
  EXPECT_EQ(edit->history.undoCount(), 0u);
  EXPECT_FALSE(edit->undoItem.enabled);
}

TEST_F(Undo, TheEditMenuHoldsUndoAndRedoWithTheirKeys) {
  ASSERT_EQ(edit->editMenu.caption(), "Edit");
  ASSERT_EQ(edit->editMenu.items().size(), 14u);  // "Pattern", "Groove...", "Audio & MIDI..." added
  EXPECT_EQ(edit->editMenu.items()[0], &edit->undoItem);
  EXPECT_EQ(edit->editMenu.items().back(), &edit->audioMidiItem);
  EXPECT_EQ(edit->editMenu.items()[1], &edit->redoItem);
  // Undo has a single shortcut; redo has two.
  EXPECT_EQ(edit->undoItem.shortcuts, std::vector<std::string>{"Ctrl+Z"});
  EXPECT_EQ(edit->redoItem.shortcuts, (std::vector<std::string>{"Ctrl+Shift+Z", "Ctrl+Y"}));
  // "Recover Last Session" closes the File menu's items, before the separator and Exit.
  const auto& items = edit->fileMenu.items();
  ASSERT_GE(items.size(), 3u);
  // Recover Last Session is third from the end and Exit last, with one item between them.
  EXPECT_EQ(items[items.size() - 3], &edit->recoverItem);
  EXPECT_EQ(items[items.size() - 1], &edit->exitItem);
}

}  // namespace
}  // namespace ry::test
