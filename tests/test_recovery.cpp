// The recovery copy: its file form and the checks that turn a damaged one down, when it is
// written (a few seconds after a change, on exit), and File > "Recover Last Session".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/session/EditorSnapshot.h"
#include "files/AtomicFile.h"
#include "files/RecoveryFile.h"
#include "support/EditFixture.h"
#include "support/EditorState.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

// A file that cannot be read comes back as no bytes at all.
std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return {};
  return {bytes.begin(), bytes.end()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The bytes are written raw, in binary mode, over any file already at path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class Recovery : public EditFixture {
 protected:
  void SetUp() override {
    // Each test gets a fresh folder with the platform's state folder inside it, so no test sees
    // the copies of another.
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-recovery");
    platform.state = (dir / "state").string();
  }

  // Some of everything the copy keeps.
  void makeEdits(Edit& e) {
    e.channelSwitch[1].userClick();
    for (int s : {0, 4, 9}) {
      e.gridRow[1].userMouseDown(kLeftButton, 150.0 * s + 20, 50);
      e.gridRow[1].userMouseUp(kLeftButton, 150.0 * s + 20, 50);
    }
    e.volumeSlider[1].userDrag(-1200);
    e.volumeSlider[1].userRelease();
    e.soundChooser[6].userSelect(18);
    // With Store armed, the click on slot 2 stores the editor there.
    e.storeButton.userClick();
    e.slotButton[2].userClick();
    e.patternNameBox.userType('G', "G");
    e.patternNameBox.userLostFocus();
    e.addButton.userClick();
    e.tempoSlider.userSetValue(300);
    // The popup that the right click opens on pad 4 answers with choice 9.
    platform.popupChoice = 9;
    e.padButton[4].userMouseDown(kRightButton);
  }

  // The next run of the program on the same desktop.
  std::unique_ptr<Edit> nextRun() {
    // The new Edit shares the platform, and with it the state folder, with the run before.
    auto next = std::make_unique<Edit>(platform, *engine);
    next->shell.startUp();
    return next;
  }

  // Lets the delayed write happen and waits for the disk.
  void letCopyBeWritten(Edit& e) {
    platform.runTimers();
    e.recovery.flush();
  }

  std::filesystem::path dir;
};

TEST_F(Recovery, TheFileGivesBackTheSnapshotItWasMadeFrom) {
  makeEdits(*edit);
  // makeEdits runs first, so the snapshot holds a changed value of each kind the copy keeps.
  const EditorSnapshot snapshot = takeSnapshot(*edit);
  // Encoding and then decoding must give back a snapshot equal to the one encoded.
  const auto parsed = decodeRecoveryFile(encodeRecoveryFile(snapshot));
  ASSERT_TRUE(parsed.value) << parsed.error;
  EXPECT_TRUE(*parsed.value == snapshot);
}

struct Damage {
  const char* what;
  std::function<void(std::vector<std::uint8_t>&)> apply;
};

// Each damage alters the encoded bytes of a good copy in one way, and every one must be refused,
// whether decoded directly or recovered through the menu.
const Damage kDamages[] = {
    {"an empty file", [](auto& b) { b.clear(); }},
    {"a byte of the body changed", [](auto& b) { b[b.size() / 2] ^= 0x10; }},
    {"the checksum changed", [](auto& b) { b.back() ^= 1; }},
    {"the last byte cut off", [](auto& b) { b.pop_back(); }},
    {"cut after the header", [](auto& b) { b.resize(24); }},
    {"a byte added", [](auto& b) { b.push_back(0); }},
    {"another mark", [](auto& b) { b[0] = 'X'; }},
    {"another version", [](auto& b) { b[16] = 2; }},
};

class DamagedCopy : public Recovery, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCopy, IsRefusedWithAMessageAndChangesNothing) {
  makeEdits(*edit);
  auto bytes = encodeRecoveryFile(takeSnapshot(*edit));
  GetParam().apply(bytes);
  EXPECT_FALSE(decodeRecoveryFile(bytes).value);

  auto next = nextRun();
  // The folder for the last session's copy is made before the damaged bytes are written into it.
  std::filesystem::create_directories(dir / "state" / "rytmora");
  writeBytes(next->recovery.lastSessionPath(), bytes);
  // The editor and its undo count are taken first, to show that the refused copy changes neither.
  const std::string before = describeEditor(*next);
  const std::size_t steps = next->history.undoCount();
  platform.messages.clear();
  next->recoverItem.userClick();
  // Exactly one message is shown, and it names the failed recovery.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("Could not recover the last session"), std::string::npos)
      << platform.messages[0];
  EXPECT_EQ(stateDifference(describeEditor(*next), before), "");
  EXPECT_EQ(next->history.undoCount(), steps);
}

// Test names keep only the letters and digits of each description, so "an empty file" becomes
// "anemptyfile".
INSTANTIATE_TEST_SUITE_P(Damages, DamagedCopy, ::testing::ValuesIn(kDamages), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
});

TEST_F(Recovery, ValuesNoControlCanTakeAreRefusedThoughTheChecksumFits) {
  // Each spoil puts one value outside its control's range, yet encoding still gives it a matching
  // checksum, so only the range checks can turn it down.
  const struct {
    const char* what;
    std::function<void(EditorSnapshot&)> spoil;
  } cases[] = {
      {"tempo", [](EditorSnapshot& s) { s.tempo = 351; }},
      {"volume", [](EditorSnapshot& s) { s.rows[3].volume = 1; }},
      {"pitch", [](EditorSnapshot& s) { s.rows[0].pitch = 0; }},
      {"sound", [](EditorSnapshot& s) { s.rows[7].soundChoice = 21; }},
      {"pad", [](EditorSnapshot& s) { s.padMap[20] = -1; }},
      {"current slot", [](EditorSnapshot& s) { s.currentSlot = 16; }},
      {"list selection", [](EditorSnapshot& s) { s.songIndex = 0; }},
  };
  for (const auto& c : cases) {
    // Each case starts from the fresh editor's snapshot, whose song list is empty, so even a
    // selection at 0 names no entry.
    EditorSnapshot s = takeSnapshot(*edit);
    c.spoil(s);
    const auto parsed = decodeRecoveryFile(encodeRecoveryFile(s));
    EXPECT_FALSE(parsed.value) << c.what;
    // A refusal always comes with an error text.
    EXPECT_FALSE(parsed.error.empty()) << c.what;
  }
}

TEST_F(Recovery, SlotValuesASongFileCannotHoldAreRefused) {
  // Accepted, they would be saved by Save Song As into a file that Open Song refuses.
  makeEdits(*edit);  // stores slot 3
  const struct {
    const char* what;
    std::function<void(PatternSlot&, EditorSnapshot&)> spoil;
  } cases[] = {
      {"check box 7", [](PatternSlot& p, EditorSnapshot&) { p.checked[1] = 7; }},
      {"pitch 0", [](PatternSlot& p, EditorSnapshot&) { p.pitch[0] = 0; }},
      {"volume 5000", [](PatternSlot& p, EditorSnapshot&) { p.volume[4] = 5000; }},
      {"sound 99", [](PatternSlot& p, EditorSnapshot&) { p.soundIndex[6] = 99; }},
      {"pan", [](PatternSlot& p, EditorSnapshot&) { p.pan[2] = 10001; }},
      {"slot tempo", [](PatternSlot& p, EditorSnapshot&) { p.tempoSlider = 900; }},
      {"stored flag", [](PatternSlot& p, EditorSnapshot&) { p.stored = 5; }},
      {"channel sound", [](PatternSlot&, EditorSnapshot& s) { s.rows[2].record.soundIndex = 99; }},
      {"list entry",
       [](PatternSlot&, EditorSnapshot& s) {
         s.songEntries = std::make_shared<const std::vector<std::string>>(
             std::vector<std::string>{"xyz not a slot"});
         s.songIndex = 0;
       }},
  };
  const EditorSnapshot good = takeSnapshot(*edit);
  ASSERT_TRUE(decodeRecoveryFile(encodeRecoveryFile(good)).value) << "the unspoilt copy is taken";
  for (const auto& c : cases) {
    EditorSnapshot s = good;
    // The bank is copied into a new shared snapshot, so a spoil leaves good's bank untouched for
    // the next case.
    auto bank = std::make_shared<SlotBankSnapshot>(*good.bank);
    // Most spoils change records[2], the slot makeEdits stored; the channel sound and list entry
    // cases change the snapshot itself.
    c.spoil(bank->records[2], s);
    s.bank = bank;
    const auto parsed = decodeRecoveryFile(encodeRecoveryFile(s));
    EXPECT_FALSE(parsed.value) << c.what;
    EXPECT_FALSE(parsed.error.empty()) << c.what;
  }
}

TEST_F(Recovery, ACopyThatCannotBeWrittenIsReportedAtTheFirstCopy) {
  // A run with a single edit is told too, without waiting for another edit's copy.
  const struct {
    const char* what;
    std::function<void()> block;
  } cases[] = {
      {"the state folder is a file", [this] { writeBytes(platform.state, {1}); }},
      {"a folder in the copy's place",
       [this] { std::filesystem::create_directories(edit->recovery.currentPath() + "/x"); }},
  };
  for (const auto& c : cases) {
    // Each case builds a new editor and removes the state folder, so no copy or earlier report is
    // left over.
    edit = std::make_unique<Edit>(platform, *engine);
    edit->shell.startUp();
    std::filesystem::remove_all(dir / "state");
    platform.messages.clear();
    // The block is put in place before the one edit, whose delayed write is the first copy.
    c.block();
    edit->channelSwitch[2].userClick();
    platform.runTimers();
    ASSERT_EQ(platform.messages.size(), 1u) << c.what;
    EXPECT_NE(platform.messages[0].find("cannot be written"), std::string::npos) << c.what;
    // The write is awaited and the folder removed again before the next case starts.
    edit->recovery.flush();
    std::filesystem::remove_all(dir / "state");
  }
}

TEST_F(Recovery, ACopyIsWrittenAFewSecondsAfterAChange) {
  EXPECT_TRUE(platform.timers.empty()) << "nothing changed yet";
  makeEdits(*edit);
  // Many edits share one pending timer, due within 4000 ms, and nothing is written before it
  // fires.
  ASSERT_EQ(platform.timers.size(), 1u) << "one delayed write however many changes";
  EXPECT_GT(platform.timers[0].milliseconds, 0);
  EXPECT_LE(platform.timers[0].milliseconds, 4000) << "at most the last 5 s may be lost";
  EXPECT_FALSE(std::filesystem::exists(edit->recovery.currentPath()));

  // After the write, the copy on disk decodes to the editor's current snapshot.
  letCopyBeWritten(*edit);
  const auto parsed = decodeRecoveryFile(readBytes(edit->recovery.currentPath()));
  ASSERT_TRUE(parsed.value) << parsed.error;
  EXPECT_TRUE(*parsed.value == takeSnapshot(*edit));
  // The folder the copy was written in must give read, write and execute to its owner alone.
  const auto made = std::filesystem::path(edit->recovery.currentPath()).parent_path();
  EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all)
      << "the folder made for the copy is the user's alone";

  // The next change asks for the next write.
  edit->clearGridButton.userClick();
  EXPECT_EQ(platform.timers.size(), 1u);
  letCopyBeWritten(*edit);
  EXPECT_TRUE(*decodeRecoveryFile(readBytes(edit->recovery.currentPath())).value ==
              takeSnapshot(*edit));
}

TEST_F(Recovery, ExitWritesTheNewestStateAndARunWithoutChangesWritesNothing) {
  // Exiting with no change made writes no copy.
  edit->exitItem.userClick();
  EXPECT_FALSE(std::filesystem::exists(edit->recovery.currentPath()));

  makeEdits(*edit);
  edit->exitItem.userClick();  // before the delayed write is due
  const auto parsed = decodeRecoveryFile(readBytes(edit->recovery.currentPath()));
  ASSERT_TRUE(parsed.value) << parsed.error;
  EXPECT_TRUE(*parsed.value == takeSnapshot(*edit));
}

TEST_F(Recovery, TheNextRunRecoversTheLastSessionAsOneUndoableStep) {
  makeEdits(*edit);
  letCopyBeWritten(*edit);
  const std::string lastSession = describeEditor(*edit);
  edit.reset();  // killed: no exit

  auto next = nextRun();
  const std::string fresh = describeEditor(*next);
  EXPECT_NE(fresh, lastSession) << "startup begins from the defaults";
  // An edit of the new run is written, and must not take the place of the last session's copy.
  next->channelSwitch[0].userClick();
  letCopyBeWritten(*next);
  const std::string beforeRecovery = describeEditor(*next);

  // Recovery shows no message, brings back the last session exactly and adds one undo step named
  // after the menu item.
  next->recoverItem.userClick();
  EXPECT_EQ(platform.messages, std::vector<std::string>{});
  EXPECT_EQ(stateDifference(describeEditor(*next), lastSession), "");
  EXPECT_EQ(next->history.undoName(), "Recover Last Session");
  // Undo returns to the new run's state, with its own edit, and redo returns to the recovered one.
  next->undoItem.userClick();
  EXPECT_EQ(stateDifference(describeEditor(*next), beforeRecovery), "");
  next->redoItem.userClick();
  EXPECT_EQ(stateDifference(describeEditor(*next), lastSession), "");
}

TEST_F(Recovery, ARunWithoutChangesLeavesTheLastSessionsCopy) {
  makeEdits(*edit);
  letCopyBeWritten(*edit);
  const std::string lastSession = describeEditor(*edit);
  edit.reset();
  // A second run exits with no change, so the third run still recovers the first run's copy.
  nextRun()->exitItem.userClick();  // started and left without a change
  auto third = nextRun();
  third->recoverItem.userClick();
  EXPECT_EQ(stateDifference(describeEditor(*third), lastSession), "");
}

TEST_F(Recovery, WithoutACopyTheUserIsToldAndNothingChanges) {
  const std::string before = describeEditor(*edit);
  // With no copy on disk, recovery shows one message and leaves the editor with nothing to undo.
  edit->recoverItem.userClick();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("no recovery copy"), std::string::npos);
  EXPECT_EQ(describeEditor(*edit), before);
  EXPECT_FALSE(edit->history.canUndo());
}

TEST_F(Recovery, ACopyThatCannotBeWrittenIsReportedOnce) {
  // The state folder is a file, so no folder can be made in it.
  writeBytes(platform.state, {1});
  // Three rounds of changes and due writes all fail, and one more change after them still adds no
  // second message.
  for (int round = 0; round < 3; ++round) {
    edit->clearGridButton.userClick();
    edit->channelSwitch[round].userClick();
    letCopyBeWritten(*edit);
    platform.runTimers();  // the failure is reported at the next due write
  }
  edit->channelSwitch[5].userClick();
  platform.runTimers();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("cannot be written"), std::string::npos);
}

}  // namespace
}  // namespace ry::test
