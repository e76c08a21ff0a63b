// Every instrument of a kit: where the Debian package's Hydrogen kits put each instrument (its own
// place or beyond the 21), a channel playing an instrument beyond the 21, and Export MIDI writing
// the kit's own notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/beat/BeatPublisher.h"
#include "export/MidiExport.h"
#include "export/MixExport.h"
#include "files/AtomicFile.h"
#include "files/KitLoader.h"
#include "files/KitReaders.h"
#include "sound/WavFile.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace ry::test {
namespace {

const fs::path kHydrogenKits = "/usr/share/hydrogen/data/drumkits";

KitPlan planOf(const fs::path& kitFolder) {
  std::string text, why;
  EXPECT_TRUE(readWholeFile((kitFolder / "drumkit.xml").string(), text, &why)) << why;
  Parsed<KitPlan> plan = readHydrogenKit(text);
  EXPECT_TRUE(plan.value) << plan.error;
  return plan.value ? *plan.value : KitPlan{};
}

// The place (0..20) an instrument got, 21 + i for the kit's i-th instrument beyond them, -1 when
// the kit has no such instrument.
int whereIs(const KitPlan& plan, const std::string& name) {
  for (int p = 0; p < kKitPlaces; ++p) {
    if (plan.places[p].filled && plan.places[p].name == name) return p;
  }
  for (std::size_t i = 0; i < plan.extra.size(); ++i) {
    if (plan.extra[i].name == name) return kKitPlaces + static_cast<int>(i);
  }
  return -1;
}

constexpr int kExtra = 100;  // in the table: anywhere beyond the 21 places

TEST(KitInstruments, RealKitsPutEachInstrumentOnItsOwnPlaceOrBeyondThe21) {
  if (!fs::exists(kHydrogenKits / "ForzeeStereo" / "drumkit.xml"))
    GTEST_SKIP() << "the hydrogen-drumkits package is not installed (scripts/install-deps)";
  struct Case {
    const char* kit;
    const char* instrument;
    int place;  // 0..20, or kExtra
  };
  const Case cases[] = {
      // By the kit's own General MIDI notes: the crash on the crash, not the China.
      {"ForzeeStereo", "Kick (Tama Superstar 22\")", 0},
      {"ForzeeStereo", "Crash (Paiste Rude Thin 18\")", 13},
      {"ForzeeStereo", "Crash/Ride (Paiste Rude Crash/Ride 18\")", 14},
      {"ForzeeStereo", "Ride Bow (Custom, Zagrebin 22\")", 16},
      {"ForzeeStereo", "Ride Bell (Custom, Zagrebin 22\")", 15},
      {"ForzeeStereo", "Hi-Hat Closed (Paiste Alpha Metal edge 14\")", 8},
      {"ForzeeStereo", "Hi-Hat Open (Paiste Alpha Metal edge 14\")", 9},
      {"ForzeeStereo", "Tom High (Tama Superstar 12\")", 18},
      {"ForzeeStereo", "Tom Low (Tama Superstar 16\")", 20},
      {"ForzeeStereo", "Tambourine (Pearl PTM-10GH)", 17},
      // Its "Ride" shares note 56 (the cowbell's) with another instrument: not the cowbell.
      {"ForzeeStereo", "Ride (Custom, Zagrebin 22\")", kExtra},
      // A snare on a tom's note (47) stays a snare.
      {"ForzeeStereo", "Snare 2 (Pearl Free Floating Maple 14x3.5)", kExtra},
      {"ForzeeStereo", "Splash (Paiste Rude 10\")", kExtra},
      {"ForzeeStereo", "China (Paiste Alpha 18\")", kExtra},
      // No notes: the names decide, and twelve kicks do not spill onto other kinds' places.
      {"ElectricEmpireKit", "Kick Lite 1", 0},
      {"ElectricEmpireKit", "Kick Low 2", 3},
      {"ElectricEmpireKit", "Kick Nz", kExtra},
      {"ElectricEmpireKit", "Kick Hard 2", kExtra},
      {"ElectricEmpireKit", "Clap", kExtra},
      {"ElectricEmpireKit", "Hat Closed Bs", 8},
      {"ElectricEmpireKit", "Hat Op Dirty", 9},
      {"ElectricEmpireKit", "Hat Op Phaser", kExtra},
      {"ElectricEmpireKit", "Conga 1", 10},
      // Of no known kind: the hand percussion's places, never a kick's.
      {"ElectricEmpireKit", "Click", 12},
      {"ForzeeStereo", "Agogo Low (Pearl ECB-23)", 12},
      // Every instrument on note 60: the note says nothing, the name does.
      {"Audiophob", "Kick", 0},
      {"Audiophob", "Cowbell", 12},
      {"Audiophob", "Crash", 13},
      {"The Black Pearl 1.0", "Pearl Kick", 0},
      {"The Black Pearl 1.0", "Pearl Tom Floor", 20},  // the low tom's place
      {"The Black Pearl 1.0", "Sabian Hat Open", 9},   // not the semi-open one before it
      {"The Black Pearl 1.0", "Sabian Hat Semi-Open", kExtra},
      {"The Black Pearl 1.0", "Zildjian Splash Choke", kExtra},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kit) + " / " + c.instrument);
    const KitPlan plan = planOf(kHydrogenKits / c.kit);
    const int at = whereIs(plan, c.instrument);
    if (c.place == kExtra) {
      EXPECT_GE(at, kKitPlaces);
    } else {
      EXPECT_EQ(at, c.place);
    }
  }
}

TEST(KitInstruments, NoInstrumentOfEveryPackagedKitIsLostOrOnAnotherKindsPlace) {
  if (!fs::exists(kHydrogenKits / "ForzeeStereo" / "drumkit.xml"))
    GTEST_SKIP() << "the hydrogen-drumkits package is not installed (scripts/install-deps)";
  for (const auto& entry : fs::directory_iterator(kHydrogenKits)) {
    SCOPED_TRACE(entry.path().string());
    const KitPlan plan = planOf(entry.path());
    int placed = 0;
    for (int p = 0; p < kKitPlaces; ++p) {
      const KitPlace& place = plan.places[p];
      if (!place.filled) continue;
      ++placed;
      // A place whose instrument's name says a kind is one of that kind's places.
      const std::vector<int> kind = placesForName(place.name);
      if (!kind.empty() && std::find(kind.begin(), kind.end(), p) == kind.end()) {
        // ... unless the kit's own note put it there.
        const std::vector<int> byNote = placesForNote(place.midiNote);
        EXPECT_NE(std::find(byNote.begin(), byNote.end(), p), byNote.end())
            << place.name << " on place " << p + 1;
      }
    }
    // Every instrument with a sample is somewhere: count the kit's named instruments.
    EXPECT_GT(placed, 0);
    for (const KitPlace& extra : plan.extra) EXPECT_TRUE(extra.filled) << extra.name;
    // The message names what went where, bounded.
    ASSERT_FALSE(plan.notes.empty());
    EXPECT_NE(plan.notes[0].find("The places play "), std::string::npos) << plan.notes[0];
    for (const auto& note : plan.notes) EXPECT_LT(note.size(), 2500u);
    if (!plan.extra.empty()) {
      bool named = false;
      for (const auto& note : plan.notes)
        named |=
            note.find("chosen by name: " + plan.extra[0].name.substr(0, 12)) != std::string::npos;
      EXPECT_TRUE(named);
    }
  }
  // The package's largest kit: every one of its instruments is kept.
  const KitPlan rumpf = planOf(kHydrogenKits / "rumpf_kit_z01_h2");
  int filled = 0;
  for (const KitPlace& p : rumpf.places) filled += p.filled;
  EXPECT_GT(filled + static_cast<int>(rumpf.extra.size()), 60);
}

// ---- A kit of our own making: five kicks, each its own tone, with the kit's notes ----

void writeTone(const fs::path& path, double hz, int rate = 48000) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(rate / 5) * 2);
  for (std::size_t i = 0; i < data.size() / 2; ++i) {
    const double t = static_cast<double>(i) / rate;
    const auto v =
        static_cast<std::int16_t>(12000 * std::exp(-6 * t) * std::sin(2 * M_PI * hz * t));
    data[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    data[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  std::string why;
  ASSERT_TRUE(writePcmWav(path.string(), {1, rate, 16}, data, &why)) << why;
}

// Kicks A..E (E has no kick place left) and a hat pedal on note 44; `notes` false: every
// instrument on note 60, as many kits leave them.
fs::path makeKit(const fs::path& dir, bool notes) {
  fs::create_directories(dir);
  std::string xml =
      "<?xml version=\"1.0\"?>\n<drumkit_info>\n <name>Five Kicks</name>\n <instrumentList>\n";
  const char* names[] = {"Kick A", "Kick B", "Kick C", "Kick D", "Kick E", "Hat Pedal"};
  const int midi[] = {35, 36, 35, 36, 36, 44};
  for (int i = 0; i < 6; ++i) {
    const std::string file = "s" + std::to_string(i) + ".wav";
    writeTone(dir / file, 90.0 + 110.0 * i);
    xml += "  <instrument><id>" + std::to_string(i) + "</id><name>" + names[i] +
           "</name><midiOutNote>" + std::to_string(notes ? midi[i] : 60) +
           "</midiOutNote><layer><filename>" + file + "</filename></layer></instrument>\n";
  }
  xml += " </instrumentList>\n</drumkit_info>\n";
  std::ofstream(dir / "drumkit.xml", std::ios::binary) << xml;
  return dir;
}

class KitInstrumentsPlay : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-instruments");
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  std::vector<float> mixWith(const std::shared_ptr<const KitSet>& kit, int sound) {
    BeatSource beat = beatOf(*edit);
    beat.state.channels[0].voice.kit = static_cast<std::int16_t>(sound);
    ExportChoices choices;
    choices.rate = 48000;
    choices.kit = kit;
    std::vector<float> left;
    renderMix(beat, choices, [&](const float* stereo, int frames) {
      for (int i = 0; i < frames; ++i) left.push_back(stereo[2 * i]);
      return true;
    });
    return left;
  }

  fs::path dir;
};

double energy(const std::vector<float>& s) {
  double e = 0;
  for (float v : s) e += double(v) * v;
  return e;
}

TEST_F(KitInstrumentsPlay, AChannelOnAnInstrumentBeyondThe21PlaysItsSamples) {
  const KitLoadResult r = loadKit(makeKit(dir / "kit", true).string(), 48000);
  ASSERT_TRUE(r.kit) << r.error;
  ASSERT_EQ(r.kit->extra.size(), 1u);
  EXPECT_EQ(r.kit->extra[0].name, "Kick E");
  EXPECT_EQ(r.kit->extra[0].midiNote, 36);
  ASSERT_TRUE(r.kit->extra[0].samples);
  EXPECT_EQ(fs::path(r.kit->extra[0].source).filename(), "s4.wav");
  EXPECT_EQ(r.kit->sounds[8].name, "Hat Pedal");

  channelWithSteps(0, {0, 8});
  const std::vector<float> extra = mixWith(r.kit, kKitPlaces);
  // The same kit with Kick E's sound on place 1: the channel on place 1 must mix the same.
  auto same = std::make_shared<KitSet>(*r.kit);
  same->sounds[0] = same->extra[0];
  const std::vector<float> onPlace = mixWith(same, 0);
  ASSERT_FALSE(extra.empty());
  EXPECT_GT(energy(extra), 1e-3);
  EXPECT_EQ(extra, onPlace);
  // ... and not Kick A's.
  EXPECT_NE(extra, mixWith(r.kit, 0));
  // An index the kit has no instrument for is silent, as is one past the built-in kit.
  EXPECT_EQ(energy(mixWith(r.kit, kKitPlaces + 1)), 0.0);
  EXPECT_EQ(energy(mixWith(nullptr, kKitPlaces)), 0.0);
}

TEST_F(KitInstrumentsPlay, ExportMidiWritesTheKitsOwnNotes) {
  const KitLoadResult own = loadKit(makeKit(dir / "own", true).string(), 48000);
  const KitLoadResult none = loadKit(makeKit(dir / "none", false).string(), 48000);
  ASSERT_TRUE(own.kit) << own.error;
  ASSERT_TRUE(none.kit) << none.error;
  channelWithSteps(0, {0});
  channelWithSteps(1, {2});
  edit->soundChooser[0].setListIndex(0);  // the first kick's place
  edit->soundChooser[1].setListIndex(8);  // the hat pedal's place (closed hat)
  struct Case {
    const char* what;
    std::shared_ptr<const KitSet> kit;
    int kick, hat;
  };
  const Case cases[] = {
      {"built-in kit", nullptr, 36, 42},
      {"kit with its notes", own.kit, 35, 44},
      {"kit with one note for all", none.kit, 36, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportChoices choices;
    choices.kit = c.kit;
    const MidiSong song = collectMidi(beatOf(*edit), choices);
    std::set<int> kick, hat;
    for (const MidiNote& n : song.notes) (n.track == 0 ? kick : hat).insert(n.note);
    EXPECT_EQ(kick, std::set<int>{c.kick});
    EXPECT_EQ(hat, std::set<int>{c.hat});

    // The file written track by track says the same.
    const fs::path file = dir / "out.mid";
    std::string why;
    ASSERT_TRUE(exportMidi(beatOf(*edit), choices, file.string(), &why)) << why;
    std::string bytes;
    ASSERT_TRUE(readWholeFile(file.string(), bytes, &why)) << why;
    const std::string hatOn{'\x99', static_cast<char>(c.hat)};
    EXPECT_NE(bytes.find(hatOn), std::string::npos);
  }
  // An instrument beyond the 21 exports with its own note too.
  EXPECT_EQ(kitDrumNote(own.kit.get(), kKitPlaces), 36);
  EXPECT_EQ(kitDrumNote(own.kit.get(), kKitPlaces + 5), 0);
}

}  // namespace
}  // namespace ry::test
