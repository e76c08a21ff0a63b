// Kits that travel with their beats: a folder holding a beat, its extras and its kit moved or
// copied finds the kit beside it (in the window and as a document); a kit whose folder went away
// is still saved, from what plays; a project given at start or dropped opens as the menu opens
// it, and so do kits and samples dropped on the window; a project without a song list plays its
// pattern and says so; sounds from elsewhere are named before a project takes them in.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/files/FileDrop.h"
#include "cli/CommandLine.h"
#include "document/BeatDocument.h"
#include "export/MixExport.h"
#include "files/AtomicFile.h"
#include "files/KitReaders.h"
#include "files/KitSection.h"
#include "files/ProjectFile.h"
#include "sound/WavFile.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace ry::test {
namespace {

constexpr int kRate = 48000;

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
  std::string bytes, why;
  EXPECT_TRUE(readWholeFile(path.string(), bytes, &why)) << why;
  return bytes;
}

// A 16-bit mono WAV of a decaying tone at `hz`.
void writeTone(const fs::path& path, double hz, int rate = 44100) {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < rate / 5; ++i) {
    const double t = static_cast<double>(i) / rate;
    const auto v =
        static_cast<std::int16_t>(12000 * std::exp(-10 * t) * std::sin(2 * M_PI * hz * t));
    data.push_back(static_cast<std::uint8_t>(v & 0xff));
    data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
  }
  fs::create_directories(path.parent_path());
  std::string why;
  ASSERT_TRUE(writePcmWav(path.string(), {1, rate, 16}, data, &why)) << why;
}

// Our own kit of two tones: kick at `hz`, snare an octave up.
void makeKit(const fs::path& folder, double hz) {
  fs::create_directories(folder);
  writeTone(folder / "kick.wav", hz);
  writeTone(folder / "snare.wav", 2 * hz);
  writeText(folder / kKitFileName,
            "rytmora-kit 1\nname Travelling\n[1]\nname Kick\nfile kick.wav\ngain 0.8\npan 0\n"
            "[3]\nname Snare\nfile snare.wav\ngain 1\npan -0.5\n");
}

float peakOf(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

class KitsThatTravel : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-travel");
  }
  void TearDown() override { fs::remove_all(dir); }

  // The window with the kit of `folder` loaded; steps on channel 0.
  void useKit(const fs::path& folder) {
    channelWithSteps(0, {0, 4});
    ASSERT_TRUE(edit->kits.loadKit(folder.string()));
  }

  // Opens `beat` in a fresh window and as a document: both kits.
  std::pair<std::shared_ptr<const KitSet>, std::shared_ptr<const KitSet>> openBoth(
      const fs::path& beat) {
    FakePlatform p;
    auto e = AudioEngine::offline(kRate);
    Edit fresh(p, *e);
    fresh.shell.startUp();
    EXPECT_TRUE(fresh.files.readPattern(beat.string()));
    EXPECT_TRUE(p.messages.empty()) << p.messages.front();
    const DocumentOpen doc = openBeatDocument(beat.string(), {kRate, ""});
    EXPECT_TRUE(doc.document) << doc.error;
    return {fresh.kits.kit(), doc.document ? doc.document->kit : nullptr};
  }

  fs::path dir;
};

// ---- The kit beside the beat ----

TEST_F(KitsThatTravel, AMovedOrCopiedFolderFindsTheKitBesideTheBeat) {
  const fs::path a = dir / "a";
  makeKit(a / "MyKit", 220);
  writeTone(a / "sounds" / "clap.wav", 900);
  useKit(a / "MyKit");
  ASSERT_TRUE(edit->kits.replaceSound(5, (a / "sounds" / "clap.wav").string()));
  ASSERT_TRUE(edit->files.writePattern((a / "beat.drm").string()));

  // Relative first, absolute last: an older build keeps the last line of each.
  const std::string extras = readText(a / "beat.drm.rytmora");
  const std::size_t rel = extras.find("\norigin MyKit\n");
  const std::size_t abs = extras.find("\norigin " + (a / "MyKit").string() + "\n");
  ASSERT_NE(rel, std::string::npos) << extras;
  ASSERT_NE(abs, std::string::npos) << extras;
  EXPECT_LT(rel, abs);
  EXPECT_NE(extras.find("\nreplace 6 sounds/clap.wav\nreplace 6 " +
                        (a / "sounds" / "clap.wav").string() + "\n"),
            std::string::npos)
      << extras;

  // Moved: the old place is gone, the kit and the sound beside the beat are found.
  const fs::path b = dir / "b";
  fs::rename(a, b);
  {
    const auto [window, document] = openBoth(b / "beat.drm");
    for (const auto& kit : {window, document}) {
      ASSERT_TRUE(kit);
      EXPECT_EQ(kit->name, "Travelling");
      EXPECT_EQ(kit->origin.rfind(b.string(), 0), 0u) << kit->origin;
      EXPECT_EQ(kit->sounds[5].source, fs::canonical(b / "sounds" / "clap.wav").string());
    }
  }

  // Copied, with the copy's kit changed: the copy plays its own kit, the original its own.
  const fs::path c = dir / "c";
  fs::copy(b, c, fs::copy_options::recursive);
  makeKit(c / "MyKit", 330);
  const auto [copyWindow, copyDoc] = openBoth(c / "beat.drm");
  const auto [origWindow, origDoc] = openBoth(b / "beat.drm");
  ASSERT_TRUE(copyWindow && copyDoc && origWindow && origDoc);
  EXPECT_EQ(copyWindow->origin.rfind(c.string(), 0), 0u) << copyWindow->origin;
  EXPECT_EQ(copyDoc->origin.rfind(c.string(), 0), 0u) << copyDoc->origin;
  EXPECT_EQ(copyWindow->sounds[0].samples->padded, copyDoc->sounds[0].samples->padded);
  EXPECT_NE(copyWindow->sounds[0].samples->padded, origWindow->sounds[0].samples->padded);

  // Saved again from the moved folder, the beat names where it is now.
  FakePlatform p;
  auto e = AudioEngine::offline(kRate);
  Edit there(p, *e);
  there.shell.startUp();
  ASSERT_TRUE(there.files.readPattern((b / "beat.drm").string()));
  ASSERT_TRUE(there.files.writePattern((b / "beat.drm").string()));
  EXPECT_NE(readText(b / "beat.drm.rytmora").find("\norigin " + (b / "MyKit").string() + "\n"),
            std::string::npos);
}

TEST_F(KitsThatTravel, TheSectionIsTriedInOrderAndAKitThereButBrokenIsTheFault) {
  const fs::path beat = dir / "beats" / "beat.drm";
  fs::create_directories(beat.parent_path());
  makeKit(dir / "kits" / "Far", 200);
  // Written from a beat beside its kit's parent: "../kits/Far" first.
  const std::vector<std::string> lines =
      kitSectionLines("Far", (dir / "kits" / "Far").string(), {}, beat.string());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "origin ../kits/Far");
  EXPECT_EQ(lines[2], "origin " + (dir / "kits" / "Far").string());
  // No beat file yet: the absolute path alone, as before.
  EXPECT_EQ(kitSectionLines("Far", (dir / "kits" / "Far").string(), {}, "").size(), 2u);

  const KitSection section = parseKitSection(lines, beat.string());
  ASSERT_EQ(section.origins.size(), 2u);
  EXPECT_EQ(fs::path(section.origins[0]).lexically_normal(), (dir / "kits" / "Far"));
  EXPECT_TRUE(loadKitSection(section, kRate).kit);

  // Only the absolute one is there (the beat moved alone): it is taken.
  const fs::path alone = dir / "deep" / "er" / "beat.drm";
  fs::create_directories(alone.parent_path());
  const KitLoadResult fallback = loadKitSection(parseKitSection(lines, alone.string()), kRate);
  ASSERT_TRUE(fallback.kit) << fallback.error;
  EXPECT_EQ(fallback.kit->origin.rfind((dir / "kits" / "Far").string(), 0), 0u);

  // The relative one is there but damaged: that is the kit, and its fault is told.
  fs::create_directories(dir / "x" / "kits" / "Far");
  writeText(dir / "x" / "kits" / "Far" / kKitFileName, "not a kit\n");
  const fs::path inX = dir / "x" / "beats" / "beat.drm";
  fs::create_directories(inX.parent_path());
  const KitLoadResult broken = loadKitSection(parseKitSection(lines, inX.string()), kRate);
  EXPECT_FALSE(broken.kit);
  EXPECT_NE(broken.error.find((dir / "x" / "kits" / "Far").string()), std::string::npos)
      << broken.error;
}

// ---- Saving from memory ----

TEST_F(KitsThatTravel, SaveKitAsAndSaveProjectAsWorkAfterTheKitFolderWentAway) {
  makeKit(dir / "kit", 250);
  useKit(dir / "kit");
  edit->storeButton.click();
  edit->slotButton[0].click();
  edit->addButton.click();
  const auto playing = edit->kits.kit();
  std::string kickBytes = readText(dir / "kit" / "kick.wav");

  // The snare changed on disk since it was loaded, the kick did not; then the folder moves.
  writeTone(dir / "kit" / "snare.wav", 1234);
  fs::rename(dir / "kit", dir / "moved");

  // Save Kit As: nothing is where it was, so every sound is written from what plays.
  ASSERT_TRUE(edit->kits.saveKitAs((dir / "saved").string())) << platform.messages.back();
  const KitLoadResult saved = loadKit((dir / "saved").string(), kRate);
  ASSERT_TRUE(saved.kit) << saved.error;
  for (int k : {0, 2}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(saved.kit->sounds[k].name, playing->sounds[k].name);
    ASSERT_EQ(saved.kit->sounds[k].samples->frames, playing->sounds[k].samples->frames);
    EXPECT_EQ(saved.kit->sounds[k].samples->padded, playing->sounds[k].samples->padded);
    EXPECT_EQ(saved.kit->sounds[k].samples->placing.left, playing->sounds[k].samples->placing.left);
  }

  // Save Project As, opened in a fresh window: the same sounds.
  const fs::path project = dir / "beat.rytmora-project";
  ASSERT_TRUE(edit->projects.saveProject(project.string()))
      << (platform.messages.empty() ? "" : platform.messages.back());
  EXPECT_TRUE(platform.questions.empty()) << "no sound came from outside";
  FakePlatform p;
  auto e = AudioEngine::offline(kRate);
  Edit there(p, *e);
  there.shell.startUp();
  ASSERT_TRUE(there.projects.openProject(project.string())) << p.messages.front();
  ASSERT_TRUE(there.kits.kit());
  for (int k : {0, 2})
    EXPECT_EQ(there.kits.kit()->sounds[k].samples->padded, playing->sounds[k].samples->padded);

  // A file still on disk and unchanged is copied as it is, in its own format.
  fs::rename(dir / "moved", dir / "kit");
  ASSERT_TRUE(edit->kits.saveKitAs((dir / "saved2").string()));
  EXPECT_EQ(readText(dir / "saved2" / "01-Kick.wav"), kickBytes);
  // The changed one is not: what plays is written.
  EXPECT_NE(readText(dir / "saved2" / "03-Snare.wav"), readText(dir / "kit" / "snare.wav"));
}

// ---- Files given to the window ----

TEST_F(KitsThatTravel, AProjectNamedAtStartOpensInTheWindow) {
  const CommandLine cl = parseCommandLine({"beat.rytmora-project"});
  EXPECT_EQ(cl.action, CommandLine::Action::kWindow);
  EXPECT_EQ(cl.openFile, "beat.rytmora-project");
  EXPECT_EQ(droppedFileKind(cl.openFile), DroppedFileKind::Project);

  channelWithSteps(3, {1, 9});
  edit->storeButton.click();
  edit->slotButton[4].click();
  edit->addButton.click();
  const fs::path project = dir / "beat.rytmora-project";
  ASSERT_TRUE(edit->projects.saveProject(project.string()));
  edit->shell.initialize();
  // What the window does with the file named at start.
  EXPECT_TRUE(openDroppedFile(*edit, project.string()));
  EXPECT_TRUE(platform.messages.empty()) << platform.messages.front();
  EXPECT_EQ(edit->songList.listCount(), 1);
  EXPECT_EQ(edit->patternSlots[4].stored, kTrue);
  EXPECT_EQ(edit->lastFileName, project.string());
}

TEST_F(KitsThatTravel, DroppedFilesOfEveryKindDoWhatTheMenuWould) {
  makeKit(dir / "kit", 250);
  writeText(dir / "song.SFZ", "<region> sample=kit/kick.wav key=36\n");
  fs::create_directories(dir / "hydrogen");
  writeText(dir / "hydrogen" / "drumkit.xml", "<drumkit_info></drumkit_info>");
  writeTone(dir / "clap.wav", 700);
  fs::create_directories(dir / "plain folder");
  const std::pair<fs::path, DroppedFileKind> kinds[] = {
      {dir / "kit", DroppedFileKind::Kit},
      {dir / "kit" / kKitFileName, DroppedFileKind::Kit},
      {dir / "hydrogen", DroppedFileKind::Kit},
      {dir / "hydrogen" / "drumkit.xml", DroppedFileKind::Kit},
      {dir / "song.SFZ", DroppedFileKind::Kit},
      {dir / "clap.wav", DroppedFileKind::Sample},
      {"/x/y.FLAC", DroppedFileKind::Sample},
      {"/x/y.aiff", DroppedFileKind::Sample},
      {"/x/.wav", DroppedFileKind::None},
      {"/x/my.rytmora-project", DroppedFileKind::Project},
      {dir / "plain folder", DroppedFileKind::None},
      {"/x/notes.xml", DroppedFileKind::None},
  };
  for (const auto& [path, kind] : kinds) EXPECT_EQ(droppedFileKind(path.string()), kind) << path;

  const auto waitForKit = [&] {
    for (int i = 0; i < 2000 && edit->kits.loading(); ++i) {
      platform.runTimers();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  // A kit folder, and an SFZ file: loaded as Load Kit loads them.
  EXPECT_TRUE(openDroppedFile(*edit, (dir / "kit").string()));
  waitForKit();
  ASSERT_TRUE(edit->kits.kit());
  EXPECT_EQ(edit->kits.kit()->name, "Travelling");
  EXPECT_TRUE(openDroppedFile(*edit, (dir / "song.SFZ").string()));
  waitForKit();
  EXPECT_EQ(edit->kits.kit()->origin, (dir / "song.SFZ").string());

  // A sample on channel 2's chooser replaces the sound it shows; on pad 5 the pad's sound.
  edit->soundChooser[2].setListIndex(7);
  EXPECT_TRUE(
      openDroppedFile(*edit, (dir / "clap.wav").string(), {DropTarget::On::SoundChooser, 2}));
  EXPECT_EQ(edit->kits.kit()->sounds[7].name, "clap");
  edit->pads.setPadSound(5, 11);
  EXPECT_TRUE(openDroppedFile(*edit, (dir / "clap.wav").string(), {DropTarget::On::Pad, 5}));
  EXPECT_EQ(edit->kits.kit()->sounds[11].name, "clap");
  // Elsewhere: the place is asked for, as Replace Sound asks; a cancel changes nothing.
  platform.chooseAnswer = 14;
  EXPECT_TRUE(openDroppedFile(*edit, (dir / "clap.wav").string()));
  EXPECT_EQ(edit->kits.kit()->sounds[14].name, "clap");
  EXPECT_EQ(platform.choices.back().title, "Replace Sound");
  const auto before = edit->kits.kit();
  platform.chooseAnswer = std::nullopt;
  EXPECT_FALSE(openDroppedFile(*edit, (dir / "clap.wav").string()));
  platform.chooseAnswer = 0;
  EXPECT_EQ(edit->kits.kit(), before);

  // A broken kit: one message, the kit in use stays.
  const std::size_t told = platform.messages.size();
  EXPECT_TRUE(openDroppedFile(*edit, (dir / "hydrogen").string()));
  waitForKit();
  EXPECT_EQ(edit->kits.kit(), before);
  EXPECT_EQ(platform.messages.size(), told + 1);
}

// ---- A project without a song list ----

TEST_F(KitsThatTravel, AProjectWithAnEmptySongListPlaysItsCurrentPatternAndSaysSo) {
  channelWithSteps(1, {0, 2, 4, 6});
  edit->storeButton.click();
  edit->slotButton[0].click();
  edit->clearGridButton.click();
  channelWithSteps(2, {1, 3});
  edit->storeButton.click();
  edit->slotButton[10].click();  // the current pattern: "B 3"
  const fs::path project = dir / "empty-list.rytmora-project";
  ASSERT_TRUE(edit->projects.saveProject(project.string()));

  const DocumentOpen doc = openBeatDocument(project.string(), {kRate, ""});
  ASSERT_TRUE(doc.document) << doc.error;
  ASSERT_EQ(doc.document->notes.size(), 1u);
  EXPECT_NE(doc.document->notes[0].find("is empty: its pattern \"B 3\" plays"), std::string::npos)
      << doc.document->notes[0];
  EXPECT_EQ(doc.document->beat.state.channels[2].stepOn[1], 1);
  EXPECT_EQ(doc.document->beat.state.channels[1].stepOn[0], 0);
  ExportChoices choices;
  choices.rate = kRate;
  choices.source = ExportSource::kSong;
  std::vector<float> mix;
  renderMix(doc.document->beat, choices, [&](const float* stereo, int frames) {
    mix.insert(mix.end(), stereo, stereo + 2 * frames);
    return true;
  });
  EXPECT_GT(peakOf(mix), 0.05f) << "the pattern sounds, not silence";

  // The window opening it puts the same pattern in the editor, so Play plays it.
  FakePlatform p;
  auto e = AudioEngine::offline(kRate);
  Edit fresh(p, *e);
  fresh.shell.startUp();
  ASSERT_TRUE(fresh.projects.openProject(project.string()));
  EXPECT_EQ(fresh.currentSlot, 10);
  EXPECT_EQ(fresh.channels[2].stepOn[3], 1);
  // Its Export Mix of the song plays that pattern and says so.
  p.exportAnswer = [](ExportChoices& c) {
    c.source = ExportSource::kSong;
    c.format = SampleFormat::kWavFloat;
  };
  p.saveAnswers.push_back((dir / "mix.wav").string());
  fresh.exportMixItem.userClick();
  ASSERT_FALSE(p.messages.empty());
  EXPECT_NE(p.messages.back().find("the song list is empty, so the pattern in the editor"),
            std::string::npos)
      << p.messages.back();
  EXPECT_TRUE(fs::exists(dir / "mix.wav"));

  // Nothing stored at all: it says that nothing plays.
  Edit empty(p, *e);
  empty.shell.startUp();
  const fs::path none = dir / "none.rytmora-project";
  ASSERT_TRUE(empty.projects.saveProject(none.string()));
  const DocumentOpen nothing = openBeatDocument(none.string(), {kRate, ""});
  ASSERT_TRUE(nothing.document) << nothing.error;
  ASSERT_EQ(nothing.document->notes.size(), 1u);
  EXPECT_NE(nothing.document->notes[0].find("holds no pattern"), std::string::npos);
}

// ---- Sounds from outside ----

TEST_F(KitsThatTravel, SoundsFromOutsideAreListedBeforeAProjectTakesThem) {
  makeKit(dir / "kit", 250);
  fs::create_directories(dir / "beats");
  writeTone(dir / "kit" / "extra.wav", 500);
  writeTone(dir / "beats" / "near.wav", 600);
  fs::create_directories(dir / "far away");
  writeTone(dir / "far away" / "stray\tsound.wav", 800);
  useKit(dir / "kit");
  platform.saveAnswers.push_back((dir / "beats" / "beat.drm").string());
  edit->files.savePatternAs();
  ASSERT_EQ(edit->lastFileName, (dir / "beats" / "beat.drm").string());
  // Inside the kit's folder and the beat's: nothing to ask.
  ASSERT_TRUE(edit->kits.replaceSound(4, (dir / "kit" / "extra.wav").string()));
  ASSERT_TRUE(edit->kits.replaceSound(5, (dir / "beats" / "near.wav").string()));
  // (Saved beside the beat: a project saved is the beat from then on.)
  ASSERT_TRUE(edit->projects.saveProject((dir / "beats" / "quiet.rytmora-project").string()))
      << (platform.messages.empty() ? "" : platform.messages.back());
  EXPECT_TRUE(platform.questions.empty());

  // From elsewhere: named (escaped) and asked; "no" writes nothing and changes nothing.
  ASSERT_TRUE(edit->kits.replaceSound(6, (dir / "far away" / "stray\tsound.wav").string()));
  const fs::path project = dir / "beats" / "asked.rytmora-project";
  platform.yesNoAnswers.push_back(false);
  const int slotBefore = edit->currentSlot;
  EXPECT_FALSE(edit->projects.saveProject(project.string()));
  ASSERT_EQ(platform.questions.size(), 1u);
  const std::string& q = platform.questions[0];
  EXPECT_NE(q.find("stray\\tsound.wav"), std::string::npos) << q;
  EXPECT_EQ(q.find("near.wav"), std::string::npos) << q;
  EXPECT_EQ(q.find("extra.wav"), std::string::npos) << q;
  EXPECT_FALSE(fs::exists(project));
  EXPECT_EQ(edit->currentSlot, slotBefore);
  EXPECT_TRUE(platform.messages.empty());

  platform.yesNoAnswers.push_back(true);
  EXPECT_TRUE(edit->projects.saveProject(project.string()));
  EXPECT_TRUE(fs::exists(project));

  // Many of them: a few named, then how many more.
  std::vector<std::string> many;
  for (int i = 0; i < 20; ++i) many.push_back("/far/" + std::to_string(i) + ".wav");
  const std::string list = fileListForMessage(many);
  EXPECT_NE(list.find("/far/7.wav"), std::string::npos);
  EXPECT_EQ(list.find("/far/8.wav"), std::string::npos);
  EXPECT_NE(list.find("and 12 more"), std::string::npos) << list;
}

}  // namespace
}  // namespace ry::test
