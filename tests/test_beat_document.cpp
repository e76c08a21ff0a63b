// The beat document against the window: every file of the table is opened in a fresh window (as
// the command line rendered it before: a pattern's slot recalled after opening) and as a plain
// document, and both must give the same beat, the same kit and the same messages. Files are made
// by windows with the program's own writers, plus real files from tests/data and hand-made damage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/beat/BeatPublisher.h"
#include "app/window/Edit.h"
#include "document/BeatDocument.h"
#include "files/AtomicFile.h"
#include "files/BeatExtras.h"
#include "files/KitLoader.h"
#include "files/PatternFile.h"
#include "files/ProjectFile.h"
#include "sound/AudioEngine.h"
#include "support/FakePlatform.h"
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

// A started window of its own, with its desktop.
struct Window {
  FakePlatform platform;
  std::unique_ptr<AudioEngine> engine = AudioEngine::offline(kRate);
  std::unique_ptr<Edit> edit;
  explicit Window(const fs::path& state = {}) {
    platform.state = state.string();
    edit = std::make_unique<Edit>(platform, *engine);
    edit->shell.startUp();
  }
  Edit& e() { return *edit; }

  // Channel c with kit sound k, its box ticked or not, the given steps and sliders.
  void row(int c, int k, bool on, std::initializer_list<int> steps, int volume = 0, int pan = 0,
           int pitch = 7500) {
    e().soundChooser[c].setListIndex(k);
    e().channelSwitch[c].setValue(on ? 1 : 0);
    for (int s : steps) e().grid.toggleStep(c, static_cast<std::int16_t>(150 * s + 75), s);
    e().volumeSlider[c].setValue(volume);
    e().panSlider[c].setValue(pan);
    e().pitchSlider[c].setValue(pitch);
  }
};

// How the window opens a file in a fresh session.
struct WindowResult {
  bool opened = false;
  BeatSource beat;
  std::shared_ptr<const KitSet> kit;
  std::vector<std::string> messages;
};

WindowResult openInWindow(const std::string& path, const fs::path& state) {
  Window w(state);
  Edit& e = w.e();
  WindowResult r;
  const std::string lower = [&] {
    std::string l = path;
    for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return l;
  }();
  if (lower.ends_with(".rytmora-project")) {
    r.opened = e.projects.openProject(path);
  } else if (lower.ends_with(".sng")) {
    r.opened = e.files.readSong(path);
  } else {
    // A user who picks the file's sounds while the boxes are off, then opens it.
    std::string bytes, why;
    if (readWholeFile(path, bytes, &why)) {
      const auto file =
          decodePatternFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      for (int c = 0; file.value && c < kChannels; ++c) {
        const auto& row = file.value->channels[static_cast<std::size_t>(c)].record;
        if (row.soundPath.empty() || row.soundIndex < 0 || row.soundIndex >= kKitSize) continue;
        if (e.channelSwitch[c].value() == 0 && e.soundChooser[c].listIndex() != row.soundIndex)
          e.soundChooser[c].setListIndex(row.soundIndex);
      }
    }
    r.opened = e.files.readPattern(path);
  }
  r.beat = beatOf(e);
  r.kit = e.kits.kit();
  r.messages = w.platform.messages;
  return r;
}

std::string describe(const PlayChannel& ch) {
  std::ostringstream out;
  out << "active " << ch.active << " switch " << ch.switchValue << " sound " << ch.hasSound
      << " chooser " << ch.chooserIndex << " sliders " << ch.volumeSlider << "/" << ch.panSlider
      << "/" << ch.pitchSlider << " voice " << ch.voice.exists << " kit " << ch.voice.kit
      << " serial " << ch.voice.serial << " " << ch.voice.volume << "/" << ch.voice.pan << "/"
      << ch.voice.frequency << " steps";
  for (auto s : ch.stepOn) out << s;
  return out.str();
}

// The beats compare whole, the position and the voices' serials too: both start from a window
// just started, whose voices are numbered alike, so nothing needs to be normalised.
void expectSameBeat(const BeatSource& window, const BeatSource& doc) {
  EXPECT_EQ(window.song, doc.song);
  const PlayState& a = window.state;
  const PlayState& b = doc.state;
  for (int c = 0; c < kChannels; ++c) {
    EXPECT_EQ(a.channels[c], b.channels[c])
        << "channel " << c << "\n window:   " << describe(a.channels[c])
        << "\n document: " << describe(b.channels[c]);
  }
  for (int s = 0; s < kPlaySlots; ++s) {
    const PlaySlot& x = a.slotBank[s];
    const PlaySlot& y = b.slotBank[s];
    EXPECT_EQ(x, y) << "slot " << s << ": recallable " << x.recallable << "/" << y.recallable
                    << " keeps " << x.keepsSoundIndex << "/" << y.keepsSoundIndex << " tempo "
                    << x.tempoSlider << "/" << y.tempoSlider << " groove plain " << x.groove.plain()
                    << "/" << y.groove.plain();
  }
  EXPECT_EQ(a.groove, b.groove);
  EXPECT_EQ(a.tempoSlider, b.tempoSlider);
  EXPECT_EQ(a.stepTicks, b.stepTicks);
  EXPECT_EQ(a.songMode, b.songMode);
  EXPECT_EQ(a.chooserCount, b.chooserCount);
  EXPECT_TRUE(a.tempoRange == b.tempoRange && a.volumeRange == b.volumeRange &&
              a.panRange == b.panRange && a.pitchRange == b.pitchRange);
  EXPECT_EQ(a.tickCount, b.tickCount);
  EXPECT_EQ(a.stepIndex, b.stepIndex);
  EXPECT_EQ(a.songPosition, b.songPosition);
}

void expectSameKit(const std::shared_ptr<const KitSet>& window,
                   const std::shared_ptr<const KitSet>& doc) {
  ASSERT_EQ(window == nullptr, doc == nullptr);
  if (!window) return;
  EXPECT_EQ(window->name, doc->name);
  EXPECT_EQ(window->origin, doc->origin);
  for (int k = 0; k < kKitPlaces; ++k) {
    const KitSound& a = window->sounds[static_cast<std::size_t>(k)];
    const KitSound& b = doc->sounds[static_cast<std::size_t>(k)];
    EXPECT_EQ(a.name, b.name) << "place " << k;
    EXPECT_EQ(a.source, b.source) << "place " << k;
    EXPECT_EQ(a.gain, b.gain) << "place " << k;
    EXPECT_EQ(a.pan, b.pan) << "place " << k;
    EXPECT_EQ(a.rate, b.rate) << "place " << k;
    ASSERT_TRUE(a.samples && b.samples) << "place " << k;
    EXPECT_EQ(a.samples->padded, b.samples->padded) << "place " << k;
    EXPECT_EQ(a.samples->bytes, b.samples->bytes) << "place " << k;
  }
}

class BeatDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshTestFolder("rytmora-document");
    // A user kit: the built-in kit written as a kit folder, with one place changed so that it
    // differs from the built-in kit where it is played.
    kitDir = dir / "kit";
    std::string why;
    auto kit = std::make_shared<KitSet>(*builtInKitSet());
    kit->name = "Test Kit";
    ASSERT_TRUE(saveKitFolder(*kit, kitDir.string(), why)) << why;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string at(const std::string& name) const { return (dir / name).string(); }
  // One of the user kit's samples.
  std::string aSample() const {
    for (const auto& entry : fs::directory_iterator(kitDir)) {
      if (entry.path().extension() == ".wav") return entry.path().string();
    }
    ADD_FAILURE() << "the kit has no sample";
    return {};
  }

  // Makes a file with a window of its own: `build` sets the window up, `save` writes the file.
  void make(const std::function<void(Window&)>& build,
            const std::function<bool(Edit&)>& save) const {
    Window w(dir / "maker-state");
    build(w);
    ASSERT_TRUE(save(w.e())) << (w.platform.messages.empty() ? "" : w.platform.messages.back());
  }

  fs::path dir, kitDir;
};

TEST_F(BeatDocumentTest, EveryFileOpensAsTheWindowOpensItInAFreshSession) {
  const auto pattern = [](Window& w) {
    w.row(0, 0, true, {0, 8, 16, 24}, -600, 2500, 6000);
    w.row(1, 8, true, {4, 12, 20, 28}, 0, -10000, 10000);
    w.row(2, 3, false, {2, 6}, -3000, 0, 100);  // box not ticked: keeps its steps, silent
    w.row(5, 20, true, {31}, -5, 5, 7550);
    w.e().tempoSlider.setValue(180);
  };
  const auto withKitAndGroove = [this, pattern](Window& w) {
    pattern(w);
    ASSERT_TRUE(w.e().kits.loadKit(kitDir.string()));
    ASSERT_TRUE(w.e().kits.replaceSound(3, aSample()));
    w.e().grooves.setSwing(0, 40, SwingUnit::kEighths);
    w.e().grooves.setAccent(1, 4, 3);
    w.e().grooves.setProbability(1, 12, 50);
    w.e().grooves.setHumanize(5, 10, 20);
    w.e().grooves.setSeed(4242);
  };
  // A song: three stored slots, the list naming them out of order and twice.
  const auto song = [pattern](Window& w) {
    pattern(w);
    Edit& e = w.e();
    e.storeButton.click();
    e.slotButton[0].click();
    e.grooves.setSwing(1, 30, SwingUnit::kQuarters);
    e.channelSwitch[2].setValue(1);
    e.tempoSlider.setValue(300);
    e.storeButton.click();
    e.slotButton[3].click();
    e.soundChooser[1].setListIndex(15);
    e.volumeSlider[0].setValue(-1200);
    e.storeButton.click();
    e.slotButton[9].click();
    for (int s : {3, 0, 9, 3}) {
      e.slotButton[s].click();
      e.addButton.click();
    }
  };

  make(pattern, [&](Edit& e) { return e.files.writePattern(at("plain.drm")); });
  make(withKitAndGroove, [&](Edit& e) { return e.files.writePattern(at("kit-groove.drm")); });
  make(song, [&](Edit& e) { return e.files.writeSong(at("song.sng")); });
  make(
      [&](Window& w) {
        song(w);
        ASSERT_TRUE(w.e().kits.loadKit(kitDir.string()));
        w.e().songList.clear();
      },
      [&](Edit& e) { return e.files.writeSong(at("empty-list.sng")); });
  make(
      [&](Window& w) {
        song(w);
        // The list's first entry names a slot holding nothing: opening presses it, storing.
        w.e().currentSlot = 12;
        w.e().songList.clear();
        w.e().songList.addItem("012\tPattern: \tB 5");
        w.e().songList.addItem("003\tPattern: \tA 4");
      },
      [&](Edit& e) { return e.files.writeSong(at("first-entry-empty.sng")); });
  make(
      [&](Window& w) {
        song(w);
        ASSERT_TRUE(w.e().kits.loadKit(kitDir.string()));
        w.e().grooves.setAccent(0, 0, 4);
        w.e().slotButton[3].click();
        w.e().storeButton.click();
        w.e().slotButton[3].click();
        ExportChoices choices;
        choices.rate = 96000;
        choices.loops = 7;
        choices.format = SampleFormat::kFlac24;
        w.e().exporter.rememberChoices(choices);
      },
      [&](Edit& e) { return e.projects.saveProject(at("made.rytmora-project")); });

  // Extras that do not stop the file: damaged, a damaged groove, a kit that is gone.
  fs::copy_file(at("plain.drm"), at("damaged-extras.drm"));
  writeText(at("damaged-extras.drm.rytmora"), "not extras\n");
  fs::copy_file(at("plain.drm"), at("damaged-groove.drm"));
  writeText(at("damaged-groove.drm.rytmora"),
            "Rytmora beat extras 1\n[groove]\nswing 9 500 8ths\n");
  fs::copy_file(at("song.sng"), at("damaged-grooves.sng"));
  writeText(at("damaged-grooves.sng.rytmora"), "Rytmora beat extras 1\n[groove]\nslot 17\n");
  fs::copy_file(at("plain.drm"), at("kit-gone.drm"));
  writeText(at("kit-gone.drm.rytmora"),
            "Rytmora beat extras 1\n[kit]\nname Gone\norigin " + at("no-such-kit") + "\n");
  fs::copy_file(at("plain.drm"), at("built-in-replaced.drm"));
  writeText(at("built-in-replaced.drm.rytmora"),
            "Rytmora beat extras 1\n[kit]\nname Built-in\n"
            "origin built-in\nreplace 2 " +
                aSample() + "\n");
  // Replaced sounds named relative to the beat's folder, and one from outside both the beat's
  // folder and the kit's.
  fs::create_directories(dir / "beats" / "sounds");
  fs::create_directories(dir / "elsewhere");
  fs::copy_file(aSample(), dir / "beats" / "sounds" / "near.wav");
  fs::copy_file(aSample(), dir / "elsewhere" / "far.wav");
  fs::copy_file(at("plain.drm"), at("beats/relative-replace.drm"));
  writeText(
      at("beats/relative-replace.drm.rytmora"),
      "Rytmora beat extras 1\n[kit]\nname Built-in\norigin built-in\nreplace 2 sounds/near.wav\n");
  fs::copy_file(at("plain.drm"), at("beats/outside-replace.drm"));
  writeText(
      at("beats/outside-replace.drm.rytmora"),
      "Rytmora beat extras 1\n[kit]\nname Built-in\norigin built-in\nreplace 2 sounds/near.wav\n"
      "replace 3 " +
          at("elsewhere/far.wav") + "\n");
  // Refused files.
  writeText(at("damaged.drm"), "x");
  writeText(at("damaged.sng"), std::string(40, '\xff'));
  writeText(at("damaged.rytmora-project"), "rytmora-project 1\nsong 5\nab\n");
  fs::copy_file(RYTMORA_TEST_DATA "/project_file/small.rytmora-project",
                at("small.rytmora-project"));

  const std::vector<std::string> files = {
      "plain.drm",
      "kit-groove.drm",
      "song.sng",
      "empty-list.sng",
      "first-entry-empty.sng",
      "made.rytmora-project",
      "damaged-extras.drm",
      "damaged-groove.drm",
      "damaged-grooves.sng",
      "kit-gone.drm",
      "built-in-replaced.drm",
      "damaged.drm",
      "damaged.sng",
      "damaged.rytmora-project",
      "small.rytmora-project",
      "missing.drm",
      "beats/relative-replace.drm",
      "beats/outside-replace.drm",
  };
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = at(name);
    const WindowResult window = openInWindow(path, dir / "state");
    DocumentOptions options;
    options.sampleRate = kRate;
    const DocumentOpen doc = openBeatDocument(path, options);
    ASSERT_EQ(window.opened, doc.document.has_value()) << doc.error;
    if (!window.opened) {
      ASSERT_EQ(window.messages.size(), 1u);
      EXPECT_EQ(doc.error, window.messages[0]);
      continue;
    }
    EXPECT_EQ(doc.document->notes, window.messages);
    expectSameBeat(window.beat, doc.document->beat);
    expectSameKit(window.kit, doc.document->kit);
    EXPECT_EQ(doc.document->project, name.ends_with(".rytmora-project"));
  }

  // What the table must have reached for the comparison to mean something. A relative sound is
  // the beat's folder's, wherever the program runs; one from elsewhere is named.
  const DocumentOpen gone = openBeatDocument(at("kit-gone.drm"), {kRate, ""});
  ASSERT_TRUE(gone.document);
  ASSERT_EQ(gone.document->notes.size(), 1u);
  EXPECT_NE(gone.document->notes[0].find("the built-in kit plays instead"), std::string::npos);
  const DocumentOpen grooveDamaged = openBeatDocument(at("damaged-groove.drm"), {kRate, ""});
  ASSERT_TRUE(grooveDamaged.document);
  ASSERT_EQ(grooveDamaged.document->notes.size(), 1u);
  EXPECT_NE(grooveDamaged.document->notes[0].find("The groove in"), std::string::npos);
  const DocumentOpen relative = openBeatDocument(at("beats/relative-replace.drm"), {kRate, ""});
  ASSERT_TRUE(relative.document && relative.document->kit) << relative.error;
  EXPECT_TRUE(relative.document->notes.empty());
  EXPECT_EQ(relative.document->kit->sounds[1].source,
            fs::absolute(at("beats/sounds/near.wav")).string());
  const DocumentOpen outside = openBeatDocument(at("beats/outside-replace.drm"), {kRate, ""});
  ASSERT_TRUE(outside.document && outside.document->kit) << outside.error;
  ASSERT_EQ(outside.document->notes.size(), 1u);
  EXPECT_NE(outside.document->notes[0].find("outside"), std::string::npos);
  EXPECT_NE(outside.document->notes[0].find(at("elsewhere/far.wav")), std::string::npos);
  EXPECT_EQ(outside.document->notes[0].find("near.wav"), std::string::npos);
  const DocumentOpen kitGroove = openBeatDocument(at("kit-groove.drm"), {kRate, ""});
  ASSERT_TRUE(kitGroove.document && kitGroove.document->kit);
  EXPECT_FALSE(kitGroove.document->beat.state.groove.plain());
  EXPECT_EQ(kitGroove.document->beat.state.channels[0].active, kTrue);
  const DocumentOpen made = openBeatDocument(at("made.rytmora-project"), {kRate, ""});
  ASSERT_TRUE(made.document && made.document->kit && made.document->exportChoices);
  EXPECT_TRUE(made.document->beat.state.songMode);
  EXPECT_EQ(made.document->beat.song, (std::vector<std::int16_t>{3, 0, 9, 3}));
  EXPECT_EQ(made.document->exportChoices->rate, 96000);
  EXPECT_EQ(made.document->exportChoices->loops, 7);
  EXPECT_EQ(made.document->exportChoices->format, SampleFormat::kFlac24);
  EXPECT_EQ(made.document->kit->name, "Test Kit");
}

TEST_F(BeatDocumentTest, AKitGivenInsteadPlaysAndABrokenOneRefusesWithTheWindowsWords) {
  make([](Window& w) { w.row(0, 0, true, {0}); },
       [&](Edit& e) { return e.files.writePattern(at("beat.drm")); });
  DocumentOptions options{kRate, kitDir.string()};
  const DocumentOpen given = openBeatDocument(at("beat.drm"), options);
  ASSERT_TRUE(given.document && given.document->kit) << given.error;
  EXPECT_EQ(given.document->kit->name, "Test Kit");
  EXPECT_EQ(given.document->kit->sounds[0].rate, kRate);
  // The kit's files are among the sources, so a caller can watch them.
  EXPECT_NE(std::find(given.document->sources.begin(), given.document->sources.end(),
                      given.document->kit->sounds[0].source),
            given.document->sources.end());

  fs::create_directories(dir / "bad");
  writeText(dir / "bad" / "rytmora-kit.txt", "rytmora-kit 1\n[1]\nfile ../beat.drm\n");
  options.kitOverride = (dir / "bad").string();
  Window w;
  ASSERT_TRUE(w.e().files.readPattern(at("beat.drm")));
  EXPECT_FALSE(w.e().kits.loadKit(options.kitOverride));
  const DocumentOpen refused = openBeatDocument(at("beat.drm"), options);
  EXPECT_FALSE(refused.document);
  ASSERT_EQ(w.platform.messages.size(), 1u);
  EXPECT_EQ(refused.error, w.platform.messages[0]);
}

// A project's kit is read from the project file itself: opening it, in the window or as a
// document, writes nothing for it anywhere (not in the state folder, not in the temporary folder,
// not through a name someone made there first), and a beat saved afterwards names the project as
// its kit's origin, which brings the kit back.
TEST_F(BeatDocumentTest, AProjectsKitIsReadInMemoryAndNothingIsUnpacked) {
  make(
      [&](Window& w) {
        w.row(0, 0, true, {0, 8});
        w.e().storeButton.click();
        w.e().slotButton[0].click();
        w.e().addButton.click();
        ASSERT_TRUE(w.e().kits.loadKit(kitDir.string()));
      },
      [&](Edit& e) { return e.projects.saveProject(at("beat.rytmora-project")); });
  fs::remove_all(kitDir);  // the project must not need it

  const fs::path tmp = dir / "tmp", state = dir / "state", victim = dir / "victim";
  fs::create_directories(tmp);
  fs::create_directories(victim);
  // What an earlier version unpacked through: a name another user could make first.
  fs::create_directory_symlink(victim, tmp / "rytmora-projects");
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string keepTmp = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  Window w(state);
  Window noState;  // the command line's case: no state folder
  const bool inWindow = w.e().projects.openProject(at("beat.rytmora-project"));
  const bool inBare = noState.e().projects.openProject(at("beat.rytmora-project"));
  const DocumentOpen doc = openBeatDocument(at("beat.rytmora-project"), {kRate, ""});
  if (oldTmp)
    ::setenv("TMPDIR", keepTmp.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_TRUE(inWindow && inBare) << (w.platform.messages.empty() ? "" : w.platform.messages[0]);
  ASSERT_TRUE(doc.document && doc.document->kit) << doc.error;
  EXPECT_TRUE(fs::is_empty(victim));
  EXPECT_FALSE(fs::exists(state / "projects"));  // where the window once unpacked
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()), 1);
  expectSameKit(w.e().kits.kit(), doc.document->kit);
  EXPECT_EQ(doc.document->sources, std::vector<std::string>{at("beat.rytmora-project")});

  // Saved as a song there, the beat names the project as its kit and gets the kit back from it.
  ASSERT_TRUE(w.e().files.writeSong(at("after.sng")));
  const std::string extras = readText(at("after.sng.rytmora"));
  EXPECT_NE(extras.find("origin " + fs::absolute(at("beat.rytmora-project")).string()),
            std::string::npos)
      << extras;
  const DocumentOpen after = openBeatDocument(at("after.sng"), {kRate, ""});
  ASSERT_TRUE(after.document && after.document->kit) << after.error;
  EXPECT_TRUE(after.document->notes.empty());
  EXPECT_EQ(after.document->kit->sounds[0].samples->padded,
            doc.document->kit->sounds[0].samples->padded);
  // And a project saved again from there carries the kit's bytes, though no file holds them.
  ASSERT_TRUE(w.e().projects.saveProject(at("again.rytmora-project")))
      << w.platform.messages.back();
  const DocumentOpen again = openBeatDocument(at("again.rytmora-project"), {kRate, ""});
  ASSERT_TRUE(again.document && again.document->kit) << again.error;
  EXPECT_EQ(again.document->kit->sounds[0].samples->padded,
            doc.document->kit->sounds[0].samples->padded);
}

// The project's kit entries pass the checks a kit folder's files pass.
TEST_F(BeatDocumentTest, AProjectKitNamingWhatItDoesNotHoldIsRefused) {
  struct Case {
    const char* name;
    const char* kitText;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {"leaves", "rytmora-kit 1\n[1]\nfile ../song\n", "leaves the kit's folder"},
      {"absolute", "rytmora-kit 1\n[1]\nfile /etc/passwd\n", "absolute path"},
      {"missing", "rytmora-kit 1\n[1]\nfile nothing.wav\n", "is missing"},
      {"sub-folder", "rytmora-kit 1\n[1]\nfile sub/a.wav\n", "is missing"},
      {"itself", "rytmora-kit 1\n[1]\nfile rytmora-kit.txt\n", "is missing"},
  };
  make([](Window& w) { w.row(0, 0, true, {0}); },
       [&](Edit& e) { return e.files.writeSong(at("beat.sng")); });
  const std::string song = readText(at("beat.sng"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFile project;
    project.entries.push_back({"song", song});
    project.entries.push_back({"kit/rytmora-kit.txt", c.kitText});
    project.entries.push_back({"kit/a.wav", readText(aSample())});
    const std::string bytes = encodeProjectFile(project);
    const std::string path = at(std::string(c.name) + ".rytmora-project");
    writeText(path, bytes);
    const DocumentOpen doc = openBeatDocument(path, {kRate, ""});
    ASSERT_FALSE(doc.document);
    EXPECT_NE(doc.error.find(c.fault), std::string::npos) << doc.error;
    EXPECT_NE(doc.error.find("its kit"), std::string::npos) << doc.error;
  }
}

}  // namespace
}  // namespace ry::test
