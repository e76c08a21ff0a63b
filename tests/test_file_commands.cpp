// Pattern and song files through the window: dialogs and naming, round trips with their
// cascades, rejected files that change nothing, and saves that never damage a file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "files/AtomicFile.h"
#include "files/FileDialogs.h"
#include "files/PatternFile.h"
#include "files/SongFile.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

// Reads a whole file so a test can compare its bytes. A failed read records a non-fatal failure,
// so the test goes on with whatever readWholeFile left in the string.
std::string slurp(const fs::path& p) {
  std::string bytes;
  EXPECT_TRUE(readWholeFile(p.string(), bytes));
  return bytes;
}

// Writes the bytes in binary mode and replaces any earlier file. The stream is a temporary, so it
// is flushed and closed at the end of this statement, before the caller's next line opens the
// file.
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Each test works in a fresh folder of its own, which TearDown removes with everything in it. The
// dialog helpers queue a path on the platform object and then click the menu item, so the command
// gets that path as if the user had picked it. The answer has to be queued before the click,
// because the dialog is shown during the click.
class Files : public EditFixture {
 protected:
  void SetUp() override {
    // The base fixture runs first, so edit and platform exist before the folder is made and before
    // any test body uses them.
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-files");
  }
  void TearDown() override { fs::remove_all(dir); }

  void savePatternAs(const fs::path& name) {
    // The test chooses whether the name has an extension; the command decides the final name, so
    // "beat" is saved as "beat.drm".
    platform.saveAnswers.push_back(name.string());
    edit->savePatternItem.click();
  }
  void openPattern(const fs::path& name) {
    platform.openAnswers.push_back(name.string());
    edit->openPatternItem.click();
  }
  void saveSongAs(const fs::path& name) {
    platform.saveAnswers.push_back(name.string());
    edit->saveSongItem.click();
  }
  void openSong(const fs::path& name) {
    platform.openAnswers.push_back(name.string());
    edit->openSongItem.click();
  }
  // A pattern worth saving: steps, boxes, sliders, tempo and a pad.
  void makePattern() {
    // Steps 0, 4 and 8 on channel 0 and the last step, 31, on channel 6 reach both ends of the
    // step row.
    channelWithSteps(0, {0, 4, 8});
    channelWithSteps(6, {31});
    // These slider values differ from the ones the round trip sets later, so each value read back
    // must have come from the file.
    edit->volumeSlider[0].setValue(-600);
    edit->panSlider[6].setValue(2500);
    edit->pitchSlider[6].setValue(4000);
    edit->tempoSlider.setValue(150);
    // Pad 2 is pointed at sound 12, and relabelPads refreshes the captions from padMap; the round
    // trip compares that caption after loading.
    edit->padMap[2] = 12;
    edit->pads.relabelPads();
  }

  fs::path dir;
};

// No answers are queued, so each command gets no file name. The test checks only the filters and
// titles handed to the platform object, and that none of the four commands showed a message.
TEST_F(Files, DialogsGetTheirFiltersAndTitles) {
  edit->openPatternItem.click();
  edit->openSongItem.click();
  edit->savePatternItem.click();
  edit->saveSongItem.click();
  ASSERT_EQ(platform.openFilters.size(), 2u);
  EXPECT_EQ(platform.openFilters[0].description, "Rytmora Pattern (*.drm)");
  EXPECT_EQ(platform.openFilters[0].pattern, "*.drm");
  EXPECT_EQ(platform.openFilters[1].description, "Rytmora Song (*.sng)");
  EXPECT_EQ(platform.openTitles[0], "Open Rytmora Files");
  ASSERT_EQ(platform.saveFilters.size(), 2u);
  EXPECT_EQ(platform.saveFilters[0].description, "Drum Pattern (*.drm)");
  EXPECT_EQ(platform.saveFilters[1].description, "Drum Pattern (*.sng)");
  EXPECT_EQ(platform.saveFilters[1].pattern, "*.sng");
  EXPECT_GE(platform.doEventsCalls, 2);  // the open commands let the menu close first
  EXPECT_TRUE(platform.messages.empty());
}

// ensureExtension appends ".drm" only when the exact-case text ".drm" appears nowhere in the path.
// "beat.DRM" differs in case and so gains a second extension, while "beat.drm.old" and a folder
// named "old.drm" both leave the name as it is.
TEST(FileNaming, ExtensionRuleIsExactCaseAnywhereInThePath) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"beat", "beat.drm"}, Case{"beat.DRM", "beat.DRM.drm"},
                        Case{"beat.drm.old", "beat.drm.old"}, Case{"beat.wav", "beat.wav.drm"},
                        Case{"/home/u/old.drm/beat", "/home/u/old.drm/beat"}}) {
    EXPECT_EQ(ensureExtension(c.in, ".drm"), c.out) << c.in;
  }
}

TEST(FileNaming, OpenDialogFilterWithOrWithoutClosingBarAndTrimmedResult) {
  // Both filter forms, with and without the closing bar, must split into the same description and
  // pattern.
  for (const char* filter : {"Wave Files (*.wav)|*.wav|", "Wave Files (*.wav)|*.wav"}) {
    FakePlatform platform;
    // The spaces around the chosen name are trimmed, while the space inside it stays.
    platform.openAnswers.push_back("  /tmp/a b.wav  ");
    EXPECT_EQ(showOpenDialog(platform, filter, "T", ""), "/tmp/a b.wav");
    EXPECT_EQ(platform.openFilters[0].description, "Wave Files (*.wav)");
    EXPECT_EQ(platform.openFilters[0].pattern, "*.wav");
  }
}

TEST(FileNaming, ASaveNameOverTheLimitIsRefusedWithAMessage) {
  FakePlatform platform;
  // "/tmp/" plus 122 letters is 127 characters, which is accepted; one more letter makes 128,
  // which is refused.
  platform.saveAnswers.push_back("/tmp/" + std::string(122, 'n'));  // 127 characters
  platform.saveAnswers.push_back("/tmp/" + std::string(123, 'n'));  // 128
  // The explicit length 23 keeps the NUL between "Wave File (*.wav)" (17 characters) and "*.wav"
  // (5 characters). Built from a plain const char*, the string would end at that NUL.
  const std::string filter("Wave File (*.wav)\0*.wav", 23);
  EXPECT_EQ(showSaveDialog(platform, filter, kSaveDialogFlags, "").size(), 127u);
  EXPECT_TRUE(platform.messages.empty());
  // A refused name comes back empty, and exactly one message says that it is too long.
  EXPECT_EQ(showSaveDialog(platform, filter, kSaveDialogFlags, ""), "");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("too long"), std::string::npos);
}

TEST_F(Files, PatternRoundTripRestoresTheEditorButNotTheChoosers) {
  makePattern();
  savePatternAs(dir / "beat");
  // The saved file gains the extension, and both lastFileName and the caption show the full path
  // with it.
  const fs::path file = dir / "beat.drm";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(edit->lastFileName, file.string());
  EXPECT_EQ(edit->fileNameLabel.caption(), file.string());
  // Every string in the file adds its length to the 1248 fixed bytes: the global waves path and
  // each channel's sound path and waves path.
  std::size_t strings = 0;
  for (const Channel& ch : edit->channels) strings += ch.soundPath.size() + ch.wavesPath.size();
  EXPECT_EQ(fs::file_size(file), 1248u + edit->wavesPath.size() + strings);

  // After the save, the editor is scrambled field by field, so each value the open restores must
  // have come from the file and not from what was already on screen.
  edit->initializeItem.click();
  edit->channelSwitch[0].setValue(0);
  edit->channelSwitch[6].setValue(0);
  for (int c = 0; c < kChannels; ++c) edit->volumeSlider[c].setValue(0);
  edit->panSlider[6].setValue(0);
  edit->pitchSlider[6].setValue(7500);
  edit->tempoSlider.setValue(250);
  edit->soundChooser[6].setListIndex(20);
  edit->fileNameLabel.setCaption("after save");

  openPattern(file);
  EXPECT_TRUE(platform.messages.empty()) << platform.messages.front();
  EXPECT_EQ(edit->tempoSlider.value(), 150);
  // The restored tempo also sets stepTicks: a tempo of 150 gives 350.
  EXPECT_EQ(edit->stepTicks, 350);
  EXPECT_EQ(edit->channels[0].stepOn[4], 1);
  EXPECT_EQ(edit->channels[6].stepOn[31], 1);
  // Step positions are recomputed on load: step 31 sits at 150 * 31 + 75 = 4725.
  EXPECT_EQ(edit->channels[6].stepX[31], 150 * 31 + 75);
  EXPECT_EQ(edit->channelSwitch[0].value(), 1);
  EXPECT_EQ(edit->channelSwitch[6].value(), 1);
  EXPECT_EQ(edit->volumeSlider[0].value(), -600);
  EXPECT_EQ(edit->panSlider[6].value(), 2500);
  EXPECT_EQ(edit->pitchSlider[6].value(), 4000);
  EXPECT_EQ(edit->padLabel[2].caption(), "Cowbell");
  EXPECT_EQ(edit->soundChooser[6].listIndex(), 20);  // the chooser keeps what it showed
  EXPECT_EQ(edit->fileNameLabel.caption(), "after save");
  // Into the first free slot, with the file's sounds and name.
  EXPECT_EQ(edit->patternSlots[0].stored, kTrue);
  EXPECT_EQ(edit->patternSlots[0].sourceFile, file.string());
  EXPECT_EQ(edit->patternSlots[0].soundIndex[6], 12);
  // Loading marks the slot's button yellow and switches play mode back to option 0.
  EXPECT_EQ(edit->slotButton[0].backColor(), kYellow);
  EXPECT_TRUE(edit->playModeOption[0].value());
}

TEST_F(Files, OpeningFillsTheFirstFreeSlotOrNoneWhenAllAreStored) {
  makePattern();
  savePatternAs(dir / "p.drm");
  // Clicks on slots 0 to 2 store them, so slot 3 is the first free one. Play mode is set to option
  // 1 beforehand so that the open's switch back to option 0 can be seen.
  for (int s = 0; s < 3; ++s) edit->slotButton[s].click();
  edit->playModeOption[1].setValue(true);
  openPattern(dir / "p.drm");
  EXPECT_EQ(edit->patternSlots[3].stored, kTrue);
  EXPECT_EQ(edit->currentSlot, 3);
  EXPECT_TRUE(edit->playModeOption[0].value());

  // Now every slot is stored, so the open must leave all slots exactly as they were and must not
  // touch play mode, which stays on option 1.
  for (int s = 4; s < kSlots; ++s) edit->slotButton[s].click();
  edit->playModeOption[1].setValue(true);
  const auto slots = edit->patternSlots;
  openPattern(dir / "p.drm");
  EXPECT_EQ(edit->patternSlots, slots);
  EXPECT_TRUE(edit->playModeOption[1].value());
}

TEST_F(Files, SongRoundTripWithTwoStoredSlots) {
  // Slot 0 gets channel 0 with step 0 and is added to the song list. Slot 5 then gets channel 2
  // with step 5 and a tempo of 300, and is added as well.
  channelWithSteps(0, {0});
  edit->slotButton[0].click();
  edit->addButton.click();
  edit->storeButton.click();
  channelWithSteps(2, {5});
  edit->tempoSlider.setValue(300);
  edit->slotButton[5].click();
  edit->addButton.click();
  // A waves path that differs from the editor's shows that saving a song overwrites the waves path
  // of each stored slot with the editor's.
  edit->patternSlots[0].wavesPath = "elsewhere";
  edit->slotButton[0].click();  // recall slot 0: the editor shows it now
  edit->tempoSlider.setValue(-100);

  // Saving a song recalls each stored slot in turn. That leaves the highest stored slot, 5, as the
  // current one, and its label reads "A 6".
  saveSongAs(dir / "mysong");
  const fs::path file = dir / "mysong.sng";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(edit->fileNameLabel.caption(), file.string());
  EXPECT_EQ(edit->currentSlot, 5);  // the highest stored slot was recalled last
  EXPECT_EQ(edit->currentSlotLabel.caption(), "A 6");
  EXPECT_EQ(edit->patternSlots[0].wavesPath, edit->wavesPath);
  const std::string bytes = slurp(file);
  // The first two bytes of the file are the song tempo, read little-endian and sign-extended
  // through int16_t.
  EXPECT_EQ(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                      static_cast<std::uint8_t>(bytes[1]) << 8),
            -100);  // the tempo from before the recalls

  // Initialize clears the editor, so the list, the slots and the steps checked after the open must
  // come from the file.
  edit->initializeItem.click();
  openSong(file);
  EXPECT_TRUE(platform.messages.empty());
  ASSERT_EQ(edit->songList.listCount(), 2);
  // The entry is 17 characters as built plus one trailing space, because song entries are stored
  // at a fixed width of 18.
  EXPECT_EQ(edit->songList.items()[0], "000\tPattern: \tA 1 ");
  EXPECT_EQ(edit->songList.items()[0].size(), 18u);
  EXPECT_EQ(edit->patternSlots[5].stored, kTrue);
  EXPECT_EQ(edit->slotButton[5].backColor(), kYellow);
  EXPECT_TRUE(edit->slotButton[5].enabled());
  EXPECT_EQ(edit->lastFileName, file.string());
  // Opening a song switches play mode to option 1.
  EXPECT_TRUE(edit->playModeOption[1].value());
  // Song mode selected entry 0, which recalled slot 0.
  EXPECT_EQ(edit->currentSlot, 0);
  EXPECT_EQ(edit->channels[0].stepOn[0], 1);
}

TEST_F(Files, SavingOverALongerFileLeavesExactlyTheNewContent) {
  // The old file of 50000 'x' bytes is far longer than any pattern the editor writes here.
  spit(dir / "old.drm", std::string(50000, 'x'));
  savePatternAs(dir / "old.drm");
  const std::string bytes = slurp(dir / "old.drm");
  EXPECT_LT(bytes.size(), 50000u);
  // A run of 21 'x' bytes could only be there if part of the old content survived past the end of
  // the new content.
  EXPECT_EQ(bytes.find('x' + std::string(20, 'x')), std::string::npos);
  const auto parsed =
      decodePatternFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(parsed.value) << parsed.error;
}

TEST_F(Files, AFailedSaveKeepsTheOldFileAndSaysSo) {
  spit(dir / "keep.drm", "precious");
  // A write limit stands in for a full disk (root ignores folder permissions).
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tiny = old;
  // A pattern file is at least 1248 bytes and a song file is larger still, so with a 100-byte
  // limit neither save can finish.
  tiny.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &tiny);
  savePatternAs(dir / "keep.drm");
  saveSongAs(dir / "keep.drm");
  // The old limit is restored right after the two saves, so no later write in this process is
  // capped.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(slurp(dir / "keep.drm"), "precious");
  EXPECT_EQ(platform.messages.size(), 2u);
  EXPECT_EQ(platform.titles[0], "Rytmora");
  EXPECT_NE(platform.messages[0].find("keep.drm"), std::string::npos);
  // Only keep.drm is left in the folder, so nothing either save wrote along the way remains beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_NE(edit->fileNameLabel.caption(), (dir / "keep.drm").string());
}

// Builds a valid pattern file from the editor and lets a case damage it.
class Rejected : public Files {
 protected:
  // The waves path is 11 bytes and every channel's sound path is set, so the offsets used below
  // can be counted from these strings. The pad map maps entry k to sound k, which keeps every
  // entry inside 0..20.
  std::vector<std::uint8_t> validPattern() {
    PatternFileData data;
    data.wavesPath = "C:\\D\\waves\\";
    for (auto& ch : data.channels) ch.record.soundPath = "C:\\D\\waves\\01 KICK 1";
    for (int k = 0; k < 21; ++k) data.padMap[k] = static_cast<std::int16_t>(k);
    return encodePatternFile(data);
  }
};

// The editor's state is copied before the loop. Every damaged file must leave all of that state
// unchanged and show exactly one message that names the file.
TEST_F(Rejected, ADamagedFileChangesNothingAndNamesTheFile) {
  makePattern();
  edit->slotButton[0].click();
  edit->addButton.click();
  edit->fileNameLabel.setCaption("kept");
  const auto channels = edit->channels;
  const auto slots = edit->patternSlots;
  const auto padMap = edit->padMap;
  const auto list = edit->songList.items();
  const int tempo = edit->tempoSlider.value();

  // Writes a 16-bit value little-endian, low byte first, over two bytes that the file already has.
  auto setLE16 = [](std::vector<std::uint8_t>& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  };
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    bool song;
  };
  // The tempo follows the 4-byte waves path count and the 11-byte path C:\D\waves\, so it starts
  // at byte 15.
  const std::size_t tempoAt = 4 + 11;
  const std::vector<Case> cases = {
      {"tempo out of range",
       [&] {
         auto b = validPattern();
         setLE16(b, tempoAt, 999);
         return b;
       },
       false},
      {"negative path length",
       [&] {
         auto b = validPattern();
         // Byte 3 is the high byte of the little-endian 32-bit waves path count, so 0xFF there
         // makes the count negative.
         b[3] = 0xFF;
         return b;
       },
       false},
      {"cut before the first pitch",
       [&] {
         auto b = validPattern();
         // Cutting the file to 200 bytes ends it inside the channel blocks, so a pitch reads as
         // zero, which is below its range.
         b.resize(200);
         return b;
       },
       false},
      {"pad map entry out of the kit",
       [&] {
         auto b = validPattern();
         // The last two bytes hold pad map entry 21; the value 21 is one past the kit's sounds
         // 0..20.
         setLE16(b, b.size() - 2, 21);
         return b;
       },
       false},
      {"song with a foreign first entry",
       [&] {
         SongFileData song;
         song.entries = {"xyz"};
         return encodeSongFile(song);
       },
       true},
      {"song with a tempo out of range",
       [&] {
         SongFileData song;
         song.tempo = -401;
         return encodeSongFile(song);
       },
       true},
      {"song file with nothing in it", [] { return std::vector<std::uint8_t>{}; }, true},
      {"26-byte song claiming 16384 entries",
       [] {
         SongFileData song;
         song.entries = {"000"};
         auto b = encodeSongFile(song);
         // Only the 8-byte header and one 18-byte entry are kept, 26 bytes in all.
         b.resize(8 + 18);
         b[6] = 0xFF;  // last entry index 16383
         b[7] = 0x3F;
         return b;
       },
       true},
      {"song with a stored flag of 1",
       [&] {
         SongFileData song;
         song.entries = {"003"};
         song.slots[3].stored = 1;
         return encodeSongFile(song);
       },
       true},
      {"song whose stored slot ticks a box with 5",
       [&] {
         SongFileData song;
         // Slot 0 comes from the snapshot taken after it was stored, so it is valid until its
         // first check box is set to 5.
         song.slots[0] = slots[0];
         song.slots[0].checked[0] = 5;
         return encodeSongFile(song);
       },
       true},
  };
  for (const Case& c : cases) {
    // The extension matches the command, so each song case goes through the song open and each
    // pattern case through the pattern open.
    const fs::path file = dir / (std::string("bad") + (c.song ? ".sng" : ".drm"));
    const auto b = c.bytes();
    spit(file, std::string(b.begin(), b.end()));
    // The messages are cleared for each case, so the count below belongs to that case alone.
    platform.messages.clear();
    if (c.song) {
      openSong(file);
    } else {
      openPattern(file);
    }
    // The test stops at the first case that does not give exactly one message, since the later
    // checks would then be read against the wrong case.
    ASSERT_EQ(platform.messages.size(), 1u) << c.name;
    EXPECT_NE(platform.messages[0].find(file.string()), std::string::npos) << c.name;
    EXPECT_EQ(platform.titles.back(), "Rytmora");
    EXPECT_EQ(edit->channels, channels) << c.name;
    EXPECT_EQ(edit->patternSlots, slots) << c.name;
    EXPECT_EQ(edit->padMap, padMap) << c.name;
    EXPECT_EQ(edit->songList.items(), list) << c.name;
    EXPECT_EQ(edit->tempoSlider.value(), tempo) << c.name;
    EXPECT_EQ(edit->fileNameLabel.caption(), "kept") << c.name;
  }
  platform.messages.clear();
  // A file that does not exist also gives exactly one message.
  openPattern(dir / "missing.drm");
  EXPECT_EQ(platform.messages.size(), 1u);
}

// Pipes, devices, folders and huge files are turned down before they are read: nothing
// waits on a pipe, nothing reads a device or gigabytes into memory.
TEST_F(Rejected, WhatIsNotAFileOrFarTooLargeChangesNothing) {
  makePattern();
  edit->slotButton[0].click();
  edit->addButton.click();
  const auto channels = edit->channels;
  const auto slots = edit->patternSlots;
  const auto list = edit->songList.items();
  // Opening a named pipe that has no writer blocks the reader, so the command must turn it down by
  // its type before it reads anything.
  ASSERT_EQ(::mkfifo((dir / "f.drm").c_str(), 0644), 0);
  fs::create_directory(dir / "folder.sng");
  spit(dir / "huge.sng", "");
  // 2560 << 20 bytes is 2.5 GiB; the message for it must mention the 64 MB limit.
  fs::resize_file(dir / "huge.sng", std::uintmax_t{2560} << 20);
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {dir / "f.drm", "pipe"},
      {"/dev/zero", "device"},
      {dir / "folder.sng", "folder"},
      {dir / "huge.sng", "64 MB"},
  };
  for (const auto& c : cases) {
    // Each path goes through both the pattern open and the song open, so both commands must check
    // the file before reading it.
    for (const bool song : {false, true}) {
      platform.messages.clear();
      if (song) {
        openSong(c.path);
      } else {
        openPattern(c.path);
      }
      ASSERT_EQ(platform.messages.size(), 1u) << c.path;
      EXPECT_NE(platform.messages[0].find(c.path.string()), std::string::npos) << c.path;
      EXPECT_NE(platform.messages[0].find(c.reason), std::string::npos) << platform.messages[0];
      EXPECT_EQ(edit->channels, channels) << c.path;
      EXPECT_EQ(edit->patternSlots, slots) << c.path;
      EXPECT_EQ(edit->songList.items(), list) << c.path;
    }
  }
}

// The first line says what the user can act on; the reader's detail follows on its own line.
TEST_F(Rejected, MessagesSayWhatTheUserCanActOnFirstThenTheDetail) {
  struct Case {
    const char* name;
    std::string file;
    std::function<std::vector<std::uint8_t>()> bytes;  // none: the file does not exist
    std::string headline;                              // after the quoted path, if it starts so
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"pattern with a wild waves path length", "wild.drm",
       [] { return std::vector<std::uint8_t>{0x95, 0xDD, 0xF7, 0x99, 0, 0}; },
       " is not a Rytmora pattern file, or it is damaged.",
       "The waves path length -1711809131 is not valid."},
      {"song with a tempo out of range", "fast.sng",
       [] {
         SongFileData song;
         song.tempo = -401;
         return encodeSongFile(song);
       },
       " is not a Rytmora song file, or it is damaged.", "The tempo -401 is outside -400..350."},
      {"song whose stored slot ticks a box with 5", "boxes.sng",
       [] {
         SongFileData song;
         // Slot 1, labelled "A 2", gets pitches inside 100..10000, so the error comes from its
         // third check box, reported as channel 3.
         song.slots[1].stored = kTrue;
         song.slots[1].pitch.fill(1000);
         song.slots[1].checked[2] = 5;
         return encodeSongFile(song);
       },
       " is not a Rytmora song file, or it is damaged.",
       "Slot A 2: channel 3: the check box value 5 is outside 0..1."},
      {"song with a stored flag of 1", "half.sng",
       [] {
         SongFileData song;
         // Slot 15 is labelled "B 8": slots 0 to 7 are A 1 to A 8, and slots 8 to 15 are B 1 to B
         // 8.
         song.slots[15].stored = 1;
         return encodeSongFile(song);
       },
       " is not a Rytmora song file, or it is damaged.",
       "Slot B 8: the stored flag 1 is neither -1 nor 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.file;
    const auto b = c.bytes();
    spit(file, std::string(b.begin(), b.end()));
    platform.messages.clear();
    if (file.extension() == ".sng") {
      openSong(file);
    } else {
      openPattern(file);
    }
    ASSERT_EQ(platform.messages.size(), 1u);
    // The whole message is the quoted path, the headline, a line break, and then the reader's
    // detail ending with a full stop.
    EXPECT_EQ(platform.messages[0], "\"" + file.string() + "\"" + c.headline + "\n" + c.detail);
    EXPECT_EQ(platform.titles.back(), "Rytmora");
  }
  platform.messages.clear();
  openPattern(dir / "missing.drm");
  ASSERT_EQ(platform.messages.size(), 1u);
  // A file that cannot be opened gets its own wording, with the system's error text as the detail.
  EXPECT_EQ(platform.messages[0], "Could not open the pattern file \"" +
                                      (dir / "missing.drm").string() +
                                      "\".\nNo such file or directory.");
}

TEST_F(Rejected, APatternCutInsideThePadMapStillLoads) {
  auto b = validPattern();
  // The pad map is the last 42 bytes, two per entry. Cutting 10 bytes drops entries 16 to 20,
  // which load as 0, while entry 15 keeps its value of 15.
  b.resize(b.size() - 10);
  spit(dir / "short.drm", std::string(b.begin(), b.end()));
  openPattern(dir / "short.drm");
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(edit->padMap[20], 0);
  EXPECT_EQ(edit->padMap[15], 15);
}

}  // namespace
}  // namespace ry::test
