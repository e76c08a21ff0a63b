// Pattern and song files through the window: dialogs and naming, round trips with their
// cascades, rejected files that change nothing, and saves that never damage a file.
#include <gtest/gtest.h>
#include <sys/resource.h>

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

std::string slurp(const fs::path& p) {
  std::string bytes;
  EXPECT_TRUE(readWholeFile(p.string(), bytes));
  return bytes;
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class Files : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-files");
  }
  void TearDown() override { fs::remove_all(dir); }

  void savePatternAs(const fs::path& name) {
    platform.saveAnswers.push_back(name.string());
    edit->FileSaveAs.click();
  }
  void openPattern(const fs::path& name) {
    platform.openAnswers.push_back(name.string());
    edit->FileOpen.click();
  }
  void saveSongAs(const fs::path& name) {
    platform.saveAnswers.push_back(name.string());
    edit->FileSaveSong.click();
  }
  void openSong(const fs::path& name) {
    platform.openAnswers.push_back(name.string());
    edit->FileOpenSong.click();
  }
  // A pattern worth saving: steps, boxes, sliders, tempo and a pad.
  void makePattern() {
    channelWithSteps(0, {0, 4, 8});
    channelWithSteps(6, {31});
    edit->SldVolume[0].setValue(-600);
    edit->SldPan[6].setValue(2500);
    edit->SldFrequency[6].setValue(4000);
    edit->HScroll2.setValue(150);
    edit->PadMap[2] = 12;
    edit->pads.RelabelAll();
  }

  fs::path dir;
};

TEST_F(Files, DialogsGetTheirFiltersAndTitles) {
  edit->FileOpen.click();
  edit->FileOpenSong.click();
  edit->FileSaveAs.click();
  edit->FileSaveSong.click();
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

TEST(FileNaming, ExtensionRuleIsExactCaseAnywhereInThePath) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"beat", "beat.drm"}, Case{"beat.DRM", "beat.DRM.drm"},
                        Case{"beat.drm.old", "beat.drm.old"}, Case{"beat.wav", "beat.wav.drm"},
                        Case{"/home/u/old.drm/beat", "/home/u/old.drm/beat"}}) {
    EXPECT_EQ(EnsureExtension(c.in, ".drm"), c.out) << c.in;
  }
}

TEST(FileNaming, OpenDialogFilterWithOrWithoutClosingBarAndTrimmedResult) {
  for (const char* filter : {"Wave Files (*.wav)|*.wav|", "Wave Files (*.wav)|*.wav"}) {
    FakePlatform platform;
    platform.openAnswers.push_back("  /tmp/a b.wav  ");
    EXPECT_EQ(ShowOpenDialog(platform, filter, "T", ""), "/tmp/a b.wav");
    EXPECT_EQ(platform.openFilters[0].description, "Wave Files (*.wav)");
    EXPECT_EQ(platform.openFilters[0].pattern, "*.wav");
  }
}

TEST(FileNaming, ASaveNameOverTheLimitIsRefusedWithAMessage) {
  FakePlatform platform;
  platform.saveAnswers.push_back("/tmp/" + std::string(122, 'n'));  // 127 characters
  platform.saveAnswers.push_back("/tmp/" + std::string(123, 'n'));  // 128
  const std::string filter("Wave File (*.wav)\0*.wav", 23);
  EXPECT_EQ(ShowSaveDialog(platform, filter, kSaveDialogFlags, "").size(), 127u);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(ShowSaveDialog(platform, filter, kSaveDialogFlags, ""), "");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("too long"), std::string::npos);
}

TEST_F(Files, PatternRoundTripRestoresTheEditorButNotTheChoosers) {
  makePattern();
  savePatternAs(dir / "beat");
  const fs::path file = dir / "beat.drm";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(edit->LastFileName, file.string());
  EXPECT_EQ(edit->Label5.caption(), file.string());
  std::size_t strings = 0;
  for (const Channel& ch : edit->Channels) strings += ch.SoundPath.size() + ch.WavesPath.size();
  EXPECT_EQ(fs::file_size(file), 1248u + edit->WavesPath.size() + strings);

  edit->NewFile.click();
  edit->Check1[0].setValue(0);
  edit->Check1[6].setValue(0);
  for (int c = 0; c < kChannels; ++c) edit->SldVolume[c].setValue(0);
  edit->SldPan[6].setValue(0);
  edit->SldFrequency[6].setValue(7500);
  edit->HScroll2.setValue(250);
  edit->Combo1[6].setListIndex(20);
  edit->Label5.setCaption("after save");

  openPattern(file);
  EXPECT_TRUE(platform.messages.empty()) << platform.messages.front();
  EXPECT_EQ(edit->HScroll2.value(), 150);
  EXPECT_EQ(edit->StepTicks, 350);
  EXPECT_EQ(edit->Channels[0].StepOn[4], 1);
  EXPECT_EQ(edit->Channels[6].StepOn[31], 1);
  EXPECT_EQ(edit->Channels[6].StepX[31], 150 * 31 + 75);
  EXPECT_EQ(edit->Check1[0].value(), 1);
  EXPECT_EQ(edit->Check1[6].value(), 1);
  EXPECT_EQ(edit->SldVolume[0].value(), -600);
  EXPECT_EQ(edit->SldPan[6].value(), 2500);
  EXPECT_EQ(edit->SldFrequency[6].value(), 4000);
  EXPECT_EQ(edit->LaPad[2].caption(), "Cowbell");
  EXPECT_EQ(edit->Combo1[6].listIndex(), 20);  // the chooser keeps what it showed
  EXPECT_EQ(edit->Label5.caption(), "after save");
  // Into the first free slot, with the file's sounds and name.
  EXPECT_EQ(edit->PatternSlots[0].Stored, kTrue);
  EXPECT_EQ(edit->PatternSlots[0].SourceFile, file.string());
  EXPECT_EQ(edit->PatternSlots[0].SoundIndex[6], 12);
  EXPECT_EQ(edit->PatBut[0].backColor(), kYellow);
  EXPECT_TRUE(edit->Mode[0].value());
}

TEST_F(Files, OpeningFillsTheFirstFreeSlotOrNoneWhenAllAreStored) {
  makePattern();
  savePatternAs(dir / "p.drm");
  for (int s = 0; s < 3; ++s) edit->PatBut[s].click();
  edit->Mode[1].setValue(true);
  openPattern(dir / "p.drm");
  EXPECT_EQ(edit->PatternSlots[3].Stored, kTrue);
  EXPECT_EQ(edit->CurrentSlot, 3);
  EXPECT_TRUE(edit->Mode[0].value());

  for (int s = 4; s < kSlots; ++s) edit->PatBut[s].click();
  edit->Mode[1].setValue(true);
  const auto slots = edit->PatternSlots;
  openPattern(dir / "p.drm");
  EXPECT_EQ(edit->PatternSlots, slots);
  EXPECT_TRUE(edit->Mode[1].value());
}

TEST_F(Files, SongRoundTripWithTwoStoredSlots) {
  channelWithSteps(0, {0});
  edit->PatBut[0].click();
  edit->AddBut.click();
  edit->StoreBut.click();
  channelWithSteps(2, {5});
  edit->HScroll2.setValue(300);
  edit->PatBut[5].click();
  edit->AddBut.click();
  edit->PatternSlots[0].WavesPath = "elsewhere";
  edit->PatBut[0].click();  // recall slot 0: the editor shows it now
  edit->HScroll2.setValue(-100);

  saveSongAs(dir / "mysong");
  const fs::path file = dir / "mysong.sng";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(edit->Label5.caption(), file.string());
  EXPECT_EQ(edit->CurrentSlot, 5);  // the highest stored slot was recalled last
  EXPECT_EQ(edit->LabPat.caption(), "A 6");
  EXPECT_EQ(edit->PatternSlots[0].WavesPath, edit->WavesPath);
  const std::string bytes = slurp(file);
  EXPECT_EQ(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                      static_cast<std::uint8_t>(bytes[1]) << 8),
            -100);  // the tempo from before the recalls

  edit->NewFile.click();
  openSong(file);
  EXPECT_TRUE(platform.messages.empty());
  ASSERT_EQ(edit->List1.listCount(), 2);
  EXPECT_EQ(edit->List1.items()[0], "000\tPattern: \tA 1 ");
  EXPECT_EQ(edit->List1.items()[0].size(), 18u);
  EXPECT_EQ(edit->PatternSlots[5].Stored, kTrue);
  EXPECT_EQ(edit->PatBut[5].backColor(), kYellow);
  EXPECT_TRUE(edit->PatBut[5].enabled());
  EXPECT_EQ(edit->LastFileName, file.string());
  EXPECT_TRUE(edit->Mode[1].value());
  // Song mode selected entry 0, which recalled slot 0.
  EXPECT_EQ(edit->CurrentSlot, 0);
  EXPECT_EQ(edit->Channels[0].StepOn[0], 1);
}

TEST_F(Files, SavingOverALongerFileLeavesExactlyTheNewContent) {
  spit(dir / "old.drm", std::string(50000, 'x'));
  savePatternAs(dir / "old.drm");
  const std::string bytes = slurp(dir / "old.drm");
  EXPECT_LT(bytes.size(), 50000u);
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
  tiny.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &tiny);
  savePatternAs(dir / "keep.drm");
  saveSongAs(dir / "keep.drm");
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(slurp(dir / "keep.drm"), "precious");
  EXPECT_EQ(platform.messages.size(), 2u);
  EXPECT_EQ(platform.titles[0], "Rytmora");
  EXPECT_NE(platform.messages[0].find("keep.drm"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_NE(edit->Label5.caption(), (dir / "keep.drm").string());
}

// Builds a valid pattern file from the editor and lets a case damage it.
class Rejected : public Files {
 protected:
  std::vector<std::uint8_t> validPattern() {
    PatternFileData data;
    data.wavesPath = "C:\\D\\waves\\";
    for (auto& ch : data.channels) ch.record.SoundPath = "C:\\D\\waves\\01 KICK 1";
    for (int k = 0; k < 21; ++k) data.padMap[k] = static_cast<std::int16_t>(k);
    return encodePatternFile(data);
  }
};

TEST_F(Rejected, ADamagedFileChangesNothingAndNamesTheFile) {
  makePattern();
  edit->PatBut[0].click();
  edit->AddBut.click();
  edit->Label5.setCaption("kept");
  const auto channels = edit->Channels;
  const auto slots = edit->PatternSlots;
  const auto padMap = edit->PadMap;
  const auto list = edit->List1.items();
  const int tempo = edit->HScroll2.value();

  auto setLE16 = [](std::vector<std::uint8_t>& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  };
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    bool song;
  };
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
         b[3] = 0xFF;
         return b;
       },
       false},
      {"cut before the first pitch",
       [&] {
         auto b = validPattern();
         b.resize(200);
         return b;
       },
       false},
      {"pad map entry out of the kit",
       [&] {
         auto b = validPattern();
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
  };
  for (const Case& c : cases) {
    const fs::path file = dir / (std::string("bad") + (c.song ? ".sng" : ".drm"));
    const auto b = c.bytes();
    spit(file, std::string(b.begin(), b.end()));
    platform.messages.clear();
    if (c.song) {
      openSong(file);
    } else {
      openPattern(file);
    }
    ASSERT_EQ(platform.messages.size(), 1u) << c.name;
    EXPECT_NE(platform.messages[0].find(file.string()), std::string::npos) << c.name;
    EXPECT_EQ(platform.titles.back(), "Rytmora");
    EXPECT_EQ(edit->Channels, channels) << c.name;
    EXPECT_EQ(edit->PatternSlots, slots) << c.name;
    EXPECT_EQ(edit->PadMap, padMap) << c.name;
    EXPECT_EQ(edit->List1.items(), list) << c.name;
    EXPECT_EQ(edit->HScroll2.value(), tempo) << c.name;
    EXPECT_EQ(edit->Label5.caption(), "kept") << c.name;
  }
  platform.messages.clear();
  openPattern(dir / "missing.drm");
  EXPECT_EQ(platform.messages.size(), 1u);
}

TEST_F(Rejected, APatternCutInsideThePadMapStillLoads) {
  auto b = validPattern();
  b.resize(b.size() - 10);
  spit(dir / "short.drm", std::string(b.begin(), b.end()));
  openPattern(dir / "short.drm");
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(edit->PadMap[20], 0);
  EXPECT_EQ(edit->PadMap[15], 15);
}

}  // namespace
}  // namespace ry::test
