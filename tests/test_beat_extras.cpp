// The extras file beside a pattern or song: its text format, and how saving and opening treat
// it when the editor has nothing to add (a stale file goes, a damaged one is reported).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files/AtomicFile.h"
#include "files/BeatExtras.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

TEST(BeatExtrasFormat, AnyLineSurvivesTheRoundTrip) {
  BeatExtras extras;
  // Each of these lines could be mistaken for format syntax: one that looks like a section header,
  // an empty one, and ones starting with a backslash, including a lone backslash.
  extras.put({"kit", {"name=My kit", "", "[not a section]", "\\starts with the escape", "\\"}});
  extras.put({"groove", {"swing 0 25"}});
  // Putting a section whose name already exists replaces its lines in place. The two checks below
  // show there are still two sections and the kit holds only the new line.
  extras.put({"kit", {"name=Replaced"}});
  ASSERT_EQ(extras.sections.size(), 2u);
  EXPECT_EQ(extras.find("kit")->lines, std::vector<std::string>{"name=Replaced"});

  // The kit is replaced once more before encoding, so the round trip is checked against the latest
  // lines.
  extras.put({"kit", {"[x]", "\\y", "", "plain"}});
  const Parsed<BeatExtras> back = decodeBeatExtras(encodeBeatExtras(extras));
  ASSERT_TRUE(back.value) << back.error;
  // Whole equality, so section order and every line must come back unchanged.
  EXPECT_EQ(*back.value, extras);
}

TEST(BeatExtrasFormat, WindowsLineEndsAndAnEmptyFileBody) {
  // The CR of each Windows line end is dropped, leaving the plain line "a".
  const auto crlf = decodeBeatExtras("Rytmora beat extras 1\r\n[kit]\r\na\r\n");
  ASSERT_TRUE(crlf.value) << crlf.error;
  EXPECT_EQ(crlf.value->find("kit")->lines, std::vector<std::string>{"a"});
  // A header followed only by a blank line is valid and holds no sections.
  const auto none = decodeBeatExtras("Rytmora beat extras 1\n\n");
  ASSERT_TRUE(none.value) << none.error;
  EXPECT_TRUE(none.value->empty());
}

TEST(BeatExtrasFormat, ForeignOrDamagedTextIsRefusedWithItsReason) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const std::string header = "Rytmora beat extras 1\n";
  // Each case must be refused, and its error must contain the given phrase. The NUL case passes an
  // explicit length so the embedded NUL stays in the string. The last case adds kMaxExtrasBytes
  // newlines on top of the header, so the text is over the limit.
  const Case cases[] = {
      {"", "empty"},
      {"RIFF....WAVE", "does not begin"},
      {"Rytmora beat extras 2\n[kit]\n", "does not begin"},
      {header + "orphan\n", "outside any section"},
      {header + "[kit]\n[kit]\n", "twice"},
      {header + "[Kit]\n", "no valid section"},
      {header + "[]\n", "no valid section"},
      {header + "[kit\n", "brackets"},
      {header + "[kit]\n" + std::string(kMaxExtrasLine + 1, 'x') + "\n", "too long"},
      {header + std::string("[kit]\na\0b\n", 11), "not text"},
      {header + "[kit]\n" + std::string(kMaxExtrasBytes, '\n'), "larger"},
  };
  for (const Case& c : cases) {
    const auto parsed = decodeBeatExtras(c.text);
    EXPECT_FALSE(parsed.value) << c.text.substr(0, 40);
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
  }
}

TEST(BeatExtrasFormat, PatternAndSongOfOneNameKeepTheirOwn) {
  // The extras name appends ".rytmora" to the whole file name, extension included, so a pattern
  // and a song sharing a stem get separate extras files.
  EXPECT_EQ(extrasPathFor("/b/beat.drm"), "/b/beat.drm.rytmora");
  EXPECT_NE(extrasPathFor("/b/beat.drm"), extrasPathFor("/b/beat.sng"));
}

class ExtrasBesideFiles : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-extras");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// A beat that uses nothing beyond the built-in kit saves no extras, and an extras file left
// by an earlier save of the same name must not come back with the new file.
TEST_F(ExtrasBesideFiles, ASaveWithNothingToAddRemovesAStaleExtrasFile) {
  for (const char* name : {"beat.drm", "beat.sng"}) {
    const fs::path file = dir / name;
    const fs::path extras = extrasPathFor(file.string());
    // The stale extras file is written before the save, which must delete it.
    std::ofstream(extras) << "Rytmora beat extras 1\n[kit]\nold\n";
    // The fake platform answers the save dialog with this path.
    platform.saveAnswers.push_back(file.string());
    (std::string(name).ends_with(".drm") ? edit->savePatternItem : edit->saveSongItem).click();
    EXPECT_TRUE(fs::exists(file)) << name;
    EXPECT_FALSE(fs::exists(extras)) << name;
    EXPECT_TRUE(platform.messages.empty()) << platform.messages.front();
  }
}

TEST_F(ExtrasBesideFiles, ADamagedExtrasFileIsReportedAndTheFileStillOpens) {
  channelWithSteps(2, {0, 8});
  const fs::path file = dir / "beat.drm";
  platform.saveAnswers.push_back(file.string());
  edit->savePatternItem.click();
  // The extras file is overwritten with text that lacks the header. Initialising then clears the
  // beat, which the next line checks.
  std::ofstream(extrasPathFor(file.string())) << "garbage";
  edit->initializeItem.click();
  ASSERT_EQ(edit->channels[2].stepOn[0], 0);

  platform.openAnswers.push_back(file.string());
  edit->openPatternItem.click();
  // The pattern's steps still load despite the damaged extras, and exactly one message names the
  // extras file and the reason it was refused.
  EXPECT_EQ(edit->channels[2].stepOn[0], 1);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("beat.drm.rytmora\" is damaged"), std::string::npos)
      << platform.messages[0];
  EXPECT_NE(platform.messages[0].find("does not begin"), std::string::npos);
}

}  // namespace
}  // namespace ry::test
