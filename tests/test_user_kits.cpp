// User kits: the Debian package's Hydrogen drumkits, an SFZ kit and a kit folder loaded, played
// and exported; hostile kits turned down with one message and nothing changed; the kit kept beside
// a beat and brought back with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "app/beat/BeatPublisher.h"
#include "export/ExportRun.h"
#include "export/MixExport.h"
#include "files/AtomicFile.h"
#include "files/KitLoader.h"
#include "files/KitReaders.h"
#include "files/MiniXml.h"
#include "files/SfzReader.h"
#include "kit/Kit.h"
#include "sound/FrameTimeline.h"
#include "sound/Mixer.h"
#include "sound/SoundDecode.h"
#include "sound/StepPlayer.h"
#include "sound/WavFile.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace ry::test {
namespace {

// The package folder of Hydrogen drumkits. The fixture skips every UserKits test when
// BJA_Pacific's drumkit.xml is not found under it, and the SFZ helpers copy their samples from
// that kit.
const fs::path kHydrogenKits = "/usr/share/hydrogen/data/drumkits";

// Binary mode writes the text byte for byte. The temporary stream flushes and closes at the end of
// the statement, so the file is complete before the caller reads it. A failed write is not
// reported.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A mono 8-bit WAV of `seconds` of a decaying tone at `hz`.
void writeTone(const fs::path& path, double hz, double seconds, int rate = 22050) {
  // The sample count is seconds × rate, truncated. For example, 0.5 s at 44100 gives 22050 bytes,
  // and 31 s at 8000 gives 248000.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // 8-bit WAV samples are unsigned with 128 as the midpoint. The amplitude of 100 keeps every
    // value between 28 and 228, so the cast never wraps. The exp(-8t) envelope falls to about
    // 1/3000 after one second.
    data[i] = static_cast<std::uint8_t>(128 + 100 * std::exp(-8 * t) * std::sin(2 * M_PI * hz * t));
  }
  std::string why;
  // ASSERT_TRUE needs a void function and, on failure, returns from this helper only. The calling
  // test goes on unless it checks for the failure itself.
  ASSERT_TRUE(writePcmWav(path.string(), {1, rate, 8}, data, &why)) << why;
}

// An SFZ kit made from the package's samples: kick, snare in two velocity layers, hi-hat.
fs::path makeSfzKit(const fs::path& dir) {
  // fs::copy_file throws when the destination already exists, so each call needs a folder of its
  // own.
  const fs::path src = kHydrogenKits / "BJA_Pacific";
  fs::create_directories(dir / "samples");
  fs::copy_file(src / "BD_01.aiff", dir / "samples" / "kick.aiff");
  // The spaces in these sample names check that a sample= value keeps its spaces, as the later
  // expectation of "snare hard.aiff" requires.
  fs::copy_file(src / "SN_01.aiff", dir / "samples" / "snare soft.aiff");
  fs::copy_file(src / "SN_08.aiff", dir / "samples" / "snare hard.aiff");
  fs::copy_file(src / "HH_01.aiff", dir / "samples" / "hat.aiff");
  // The <group> volume of -3 reaches the regions after it. The two snare regions share key 38 and
  // split by velocity, and the test expects the hivel=127 one to stand for place 4. The <curve>
  // header and ampeg_release are what the loader's second note lists as not read. The hat is keyed
  // by the note name f#2, where the library kit uses key=42.
  writeText(dir / "kit.sfz",
            "// made by the tests\n"
            "<control> default_path=samples/\n"
            "<group> ampeg_release=0.3 volume=-3\n"
            "<region> sample=kick.aiff key=36\n"
            "<region> sample=snare soft.aiff key=38 lovel=0 hivel=63\n"
            "<region> sample=snare hard.aiff key=38 lovel=64 hivel=127 pan=-50\n"
            "<curve> curve_index=1\n"
            "<region> sample=hat.aiff key=f#2 ampeg_release=0.1\n");
  // The kit file itself is returned, not its folder; loadKit is given either form elsewhere in
  // this suite.
  return dir / "kit.sfz";
}

// The same sounds laid out as SFZ libraries are: Programs/kit.sfz reads its parts through
// #include and its samples from ../Samples/ through a #define.
fs::path makeSfzLibrary(const fs::path& dir) {
  const fs::path src = kHydrogenKits / "BJA_Pacific";
  fs::create_directories(dir / "Programs" / "parts");
  fs::create_directories(dir / "Samples");
  fs::copy_file(src / "BD_01.aiff", dir / "Samples" / "Kick.aiff");
  fs::copy_file(src / "SN_08.aiff", dir / "Samples" / "Snare.aiff");
  fs::copy_file(src / "HH_01.aiff", dir / "Samples" / "Hat.aiff");
  // The #define gives $SAMPLES a path relative to Programs/, where kit.sfz lives, so the samples
  // are found one folder up.
  writeText(dir / "Programs" / "parts" / "paths.sfzh", "#define $SAMPLES ../Samples/\n");
  // The headers are written as <Group> and <Region> here, unlike the lower-case SFZ kit, and this
  // library must still load in the window test.
  writeText(dir / "Programs" / "parts" / "drums.sfzh",
            "<Group> volume=-3\n<Region> sample=Kick.aiff key=36\n"
            "<Region> sample=Snare.aiff key=38\n<Region> sample=Hat.aiff key=42\n");
  // The includes are named relative to kit.sfz's own folder, and the define has to be read before
  // default_path uses it.
  writeText(dir / "Programs" / "kit.sfz",
            "#include \"parts/paths.sfzh\"\n<control> default_path=$SAMPLES\n"
            "#include \"parts/drums.sfzh\"\n");
  return dir / "Programs" / "kit.sfz";
}

// The sum is clipped to the vector's end but divided by the full span to - from, so a window
// running past the end reads low. The max of 1 keeps an empty window, as used for step 0's
// "before" window, at 0 instead of dividing by zero. A window of 2400 is 50 ms at 48000.
float rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i) sum += double(s[i]) * s[i];
  return static_cast<float>(std::sqrt(sum / std::max<std::size_t>(1, to - from)));
}

// Zero crossings per second: a rough measure of where a spectrum's weight lies.
double crossingsPerSecond(const std::vector<float>& mono, int rate) {
  int n = 0;
  // A comparison result of true counts as 1, so each change of sign adds one. A sine of f Hz
  // changes sign 2f times a second: 1000 Hz gives 2000.
  for (std::size_t i = 1; i < mono.size(); ++i) n += (mono[i - 1] < 0) != (mono[i] < 0);
  // Crossings are divided by the length in samples and multiplied by the rate, so the result is
  // per second whatever the length.
  return n * static_cast<double>(rate) / std::max<std::size_t>(1, mono.size());
}

// The test bodies use edit, platform and engine from EditFixture, and add a scratch folder that is
// removed after each test.
class UserKits : public EditFixture {
 protected:
  void SetUp() override {
    // The skip comes before EditFixture::SetUp, so nothing is built when the package is absent.
    // dir then stays empty, which TearDown checks.
    if (!fs::exists(kHydrogenKits / "BJA_Pacific" / "drumkit.xml"))
      GTEST_SKIP() << "the hydrogen-drumkits package is not installed (scripts/install-deps)";
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-kits");
  }
  void TearDown() override {
    // TearDown also runs for skipped tests. The empty check keeps it from calling remove_all on an
    // empty path.
    if (!dir.empty()) fs::remove_all(dir);
  }

  // The left channel of the pattern's mix with the kit in use.
  std::vector<float> mixOf(const std::shared_ptr<const KitSet>& kit) {
    // Only rate and kit are set; the other export choices keep their defaults. A null kit is how
    // the tests ask for the built-in sounds.
    ExportChoices choices;
    choices.rate = 48000;
    choices.kit = kit;
    std::vector<float> left;
    renderMix(beatOf(*edit), choices, [&](const float* stereo, int frames) {
      // The callback gets interleaved stereo frames. Even indices are the left channel, so
      // `frames` floats are kept out of 2 × frames.
      for (int i = 0; i < frames; ++i) left.push_back(stereo[2 * i]);
      return true;
    });
    return left;
  }

  fs::path dir;
};

// ---- Reading real kits ----

TEST_F(UserKits, EveryHydrogenKitOfTheDebianPackageLoadsIntoThe21Places) {
  // silenced counts notes that report a missing sample across every kit in the package; at most
  // one is allowed in total.
  int silenced = 0, kits = 0;
  // Each entry in the package folder is taken to be a kit and must load.
  for (const auto& entry : fs::directory_iterator(kHydrogenKits)) {
    SCOPED_TRACE(entry.path().string());
    ++kits;
    // Loading at 48000 converts every sample to that rate, which the per-sound check on s.rate
    // confirms.
    const KitLoadResult r = loadKit(entry.path().string(), 48000);
    // One kit of the package names a sample the package does not ship: it loads all the same,
    // and its note names the missing file.
    ASSERT_TRUE(r.kit) << r.error;
    for (const std::string& note : r.notes) {
      if (note.find("(missing)") == std::string::npos) continue;
      ++silenced;
      // The file name is cut from between the first ": " and " (missing)". A note such as "x:
      // a/b.wav (missing)" gives "a/b.wav", which must really be absent relative to the kit's
      // folder.
      const std::size_t from = note.find(": ") + 2;
      const std::string file = note.substr(from, note.find(" (missing)") - from);
      EXPECT_FALSE(fs::exists(entry.path() / file)) << note;
    }
    int filled = 0;
    // Every place has a samples buffer, even a silent one; an empty source marks a place no
    // instrument reached, which is left out of these checks.
    for (const KitSound& s : r.kit->sounds) {
      ASSERT_TRUE(s.samples);
      if (s.source.empty()) continue;
      ++filled;
      EXPECT_GT(s.samples->length(), 100u) << s.name;
      EXPECT_EQ(s.rate, 48000);
      EXPECT_FALSE(s.samples->bytes.empty()) << "Render Pattern's copy of " << s.name;
      EXPECT_TRUE(fs::path(s.source).is_absolute());
    }
    // At least 8 of the 21 places must hold a sound in each kit.
    EXPECT_GE(filled, 8);
    EXPECT_FALSE(r.kit->name.empty());
  }
  // Requiring at least ten kits keeps an empty or wrong folder from passing with nothing checked.
  EXPECT_GE(kits, 10);
  EXPECT_LE(silenced, 1);
}

TEST_F(UserKits, HydrogenInstrumentsGoToThePlacesTheirNamesSayAndPlayTheirLoudestLayer) {
  const KitLoadResult r = loadKit((kHydrogenKits / "Gimme A Hand 1.0").string(), 48000);
  ASSERT_TRUE(r.kit) << r.error;
  // Hand percussion: the cajon and bongos go to the bongo places, the cowbell to its own.
  bool cowbell = false;
  // The cowbell check applies only when the kit has an instrument of that name.
  for (const KitSound& s : r.kit->sounds) cowbell |= s.name.find("Cowbell") != std::string::npos;
  if (cowbell) {
    EXPECT_NE(r.kit->sounds[12].name.find("Cowbell"), std::string::npos);
  }
  EXPECT_EQ(r.kit->sounds[10].name, "Cajon Thump");
  // The source is the hardest-hit layer's file, the loudest one, while the full list of layers is
  // still kept.
  EXPECT_EQ(fs::path(r.kit->sounds[10].source).filename(), "CajonThumps-Hardest.wav");
  // Every layer is there; the loudest stands for the sound where one buffer is asked for.
  EXPECT_GT(r.kit->sounds[10].layers.size(), 1u);
  // No instrument of this kit may be reported as left out.
  for (const std::string& note : r.notes) EXPECT_EQ(note.find("left out"), std::string::npos);

  const KitLoadResult pacific = loadKit((kHydrogenKits / "BJA_Pacific").string(), 48000);
  ASSERT_TRUE(pacific.kit) << pacific.error;
  // Places 0, 4 and 8 must get the kick, snare and closed hi-hat, recognised here by the package's
  // file prefixes BD, SN and HH.
  for (int k : {0, 4, 8}) {
    SCOPED_TRACE(k);
    const std::string file = fs::path(pacific.kit->sounds[k].source).filename().string();
    EXPECT_EQ(file.substr(0, 2), k == 0 ? "BD" : k == 4 ? "SN" : "HH");
  }
}

TEST_F(UserKits, AnSfzKitIsMappedByKeyWithItsLoudestRegionAndUnknownOpcodesNamedOnce) {
  const fs::path sfz = makeSfzKit(dir / "sfz");
  const KitLoadResult r = loadKit(sfz.string(), 48000);
  ASSERT_TRUE(r.kit) << r.error;
  EXPECT_EQ(fs::path(r.kit->sounds[0].source).filename(), "kick.aiff");
  EXPECT_EQ(fs::path(r.kit->sounds[4].source).filename(), "snare hard.aiff");
  EXPECT_EQ(fs::path(r.kit->sounds[8].source).filename(), "hat.aiff");
  // -3 dB gives a gain of 10^(-3/20), about 0.7079.
  EXPECT_NEAR(r.kit->sounds[0].gain, std::pow(10.0, -3 / 20.0), 1e-4);
  // An SFZ pan of -50 becomes -0.5.
  EXPECT_NEAR(r.kit->sounds[4].pan, -0.5f, 1e-6);
  // Pan and gain are applied where the sound plays, not in its samples (which sounds may share).
  EXPECT_FLOAT_EQ(soundPlacing(r.kit->sounds[4]).right, 0.5f * r.kit->sounds[4].gain);
  // What went where, then what was not read.
  ASSERT_EQ(r.notes.size(), 2u);
  // Places are shown one-based: place 0 is "1 Kick 1", 4 is "5 Snare 1" and 8 is "9 Cl. HH".
  EXPECT_NE(r.notes[0].find("1 Kick 1: \"kick\"; 5 Snare 1: \"snare hard\"; 9 Cl. HH: \"hat\""),
            std::string::npos)
      << r.notes[0];
  EXPECT_NE(r.notes[1].find("ignored: ampeg_release"), std::string::npos) << r.notes[1];
  // The places no region reached are silent and say so.
  EXPECT_EQ(r.kit->sounds[20].samples->length(), 0u);
}

TEST_F(UserKits, SaveKitAsWritesAFolderThatLoadsAsTheSameKit) {
  const KitLoadResult first = loadKit((kHydrogenKits / "HardElectro1").string(), 48000);
  ASSERT_TRUE(first.kit) << first.error;
  std::string why;
  // The folder gets the app's own kit file, kKitFileName, beside the sound files.
  ASSERT_TRUE(saveKitFolder(*first.kit, (dir / "mine").string(), why)) << why;
  ASSERT_TRUE(fs::exists(dir / "mine" / kKitFileName));
  const KitLoadResult again = loadKit((dir / "mine").string(), 48000);
  ASSERT_TRUE(again.kit) << again.error;
  EXPECT_EQ(again.kit->name, first.kit->name);
  for (int k = 0; k < kKitPlaces; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(again.kit->sounds[k].name, first.kit->sounds[k].name);
    // The padded sample data must come back identical after a save and reload at the same rate.
    EXPECT_EQ(again.kit->sounds[k].samples->padded, first.kit->sounds[k].samples->padded);
  }
  // The built-in kit saves as its stored waves, which load as a kit of their own.
  ASSERT_TRUE(saveKitFolder(*builtInKitSet(), (dir / "builtin").string(), why)) << why;
  // The built-in kit is reloaded at 22050, and at that rate place 13's length must equal
  // kit::dataChunkBytes(13).
  const KitLoadResult builtIn = loadKit((dir / "builtin").string(), 22050);
  ASSERT_TRUE(builtIn.kit) << builtIn.error;
  EXPECT_EQ(builtIn.kit->sounds[0].name, "Kick 1");
  EXPECT_EQ(builtIn.kit->sounds[13].samples->length(),
            static_cast<std::size_t>(kit::dataChunkBytes(13)));
}

TEST(SoundConversion, ASampleAt44100IsConvertedTo48000WithoutLosingItsPitchOrLength) {
  DecodedSound sound;
  sound.rate = 44100;
  // One second at 44100 is 44100 samples of a 1000 Hz sine with amplitude 0.5.
  sound.mono.resize(44100);
  for (std::size_t i = 0; i < sound.mono.size(); ++i)
    sound.mono[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / 44100.0));
  std::string why;
  const auto made = makeKitSound(sound, 48000, 1.0f, 0.0f, why);
  ASSERT_TRUE(made) << why;
  // Converting one second to 48000 must give 48000 frames, give or take 2.
  EXPECT_NEAR(static_cast<double>(made->length()), 48000.0, 2.0);
  std::vector<float> out(made->firstSample(), made->firstSample() + made->length());
  // An unchanged pitch means 2 × 1000 crossings a second at the new rate, within 5.
  EXPECT_NEAR(crossingsPerSecond(out, 48000), 2000.0, 5.0);
  // The RMS of a sine with amplitude 0.5 is 0.5/√2, about 0.354. It is measured from 0.1 s to 0.9
  // s, away from both ends.
  EXPECT_NEAR(rms(out, 4800, 43200), 0.5f / std::sqrt(2.0f), 0.005f);
  // bytes is sized for the second at 22050, not 48000: about 22050 entries.
  EXPECT_NEAR(static_cast<double>(made->bytes.size()), 22050.0, 2.0);
}

// ---- Hostile and broken kits ----

TEST_F(UserKits, BrokenAndHostileKitsAreRefusedNamingTheFileAndTheFault) {
  const fs::path good = kHydrogenKits / "BJA_Pacific" / "BD_01.aiff";
  fs::create_directories(dir / "outside");
  // secret.aiff lies outside every case's kit folder. The dot-dot and link cases point at it, and
  // the test checks at the end that it still exists.
  fs::copy_file(good, dir / "outside" / "secret.aiff");
  std::string flac;
  {
    // A FLAC cut in half: libsndfile still opens it, but it ends early.
    DecodedSound s;
    std::string bytes, why;
    ASSERT_TRUE(readWholeFile(good.string(), bytes, &why));
    // This needs sox on the PATH. The quotes keep paths with spaces whole; the whole FLAC is then
    // read so the damaged case can keep only its first half.
    ASSERT_EQ(
        std::system(
            ("sox -q \"" + good.string() + "\" \"" + (dir / "whole.flac").string() + "\"").c_str()),
        0);
    ASSERT_TRUE(readWholeFile((dir / "whole.flac").string(), flac, &why));
  }
  struct Case {
    const char* name;
    std::function<std::string(const fs::path&)> make;  // returns the path to load
    const char* names;                                 // what the message must name
    const char* fault;
  };
  // This writes a minimal kit file in the app's own format whose first place names `file`, and
  // returns the kit's folder.
  auto ownKit = [](const fs::path& d, const std::string& file) {
    fs::create_directories(d);
    writeText(d / kKitFileName, "rytmora-kit 1\nname t\n[1]\nname x\nfile " + file + "\n");
    return d.string();
  };
  const std::vector<Case> cases = {
      {"not sound",
       [&](const fs::path& d) {
         auto p = ownKit(d, "notes.wav");
         writeText(d / "notes.wav", "this is text, not sound");
         return p;
       },
       "notes.wav", "not a sound file"},
      {"damaged flac",
       [&](const fs::path& d) {
         auto p = ownKit(d, "cut.flac");
         writeText(d / "cut.flac", flac.substr(0, flac.size() / 2));
         return p;
       },
       "cut.flac", "damaged"},
      {"missing", [&](const fs::path& d) { return ownKit(d, "gone.wav"); }, "gone.wav", "missing"},
      {"too long",
       [&](const fs::path& d) {
         auto p = ownKit(d, "long.wav");
         // 31 s at 8000 Hz goes past the 30-second limit that the message must state.
         writeTone(d / "long.wav", 100, 31, 8000);
         return p;
       },
       "long.wav", "at most 30"},
      {"dot dot", [&](const fs::path& d) { return ownKit(d, "../outside/secret.aiff"); },
       "../outside/secret.aiff", "leaves the kit's folder"},
      {"absolute", [&](const fs::path& d) { return ownKit(d, (d / "x.wav").string()); }, "x.wav",
       "absolute path"},
      {"link out",
       [&](const fs::path& d) {
         auto p = ownKit(d, "link.aiff");
         // The link sits inside the kit folder but points outside it; it must be refused as a
         // link.
         fs::create_symlink(d.parent_path() / "outside" / "secret.aiff", d / "link.aiff");
         return p;
       },
       "link.aiff", "symbolic link"},
      {"entity expansion",
       [&](const fs::path& d) {
         fs::create_directories(d);
         // Any document type declaration is refused, so the nested entity definitions inside it
         // are never expanded.
         writeText(
             d / "drumkit.xml",
             "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
             "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>\n<drumkit_info>&lol2;</drumkit_info>");
         return d.string();
       },
       "drumkit.xml", "document type declaration"},
      {"unknown entity",
       [&](const fs::path& d) {
         fs::create_directories(d);
         // &ext; is not one of the entities the reader knows, so the value is refused rather than
         // left as it is.
         writeText(d / "drumkit.xml", "<drumkit_info><name>&ext;</name></drumkit_info>");
         return d.string();
       },
       "drumkit.xml", "not expanded"},
      {"malformed xml",
       [&](const fs::path& d) {
         fs::create_directories(d);
         writeText(d / "drumkit.xml", "<drumkit_info><instrumentList><instrument>");
         return d.string();
       },
       "drumkit.xml", "not closed"},
      {"xml bad number",
       [&](const fs::path& d) {
         fs::create_directories(d);
         // The volume is not a number, so the message must name the broken <volume> element.
         writeText(d / "drumkit.xml",
                   "<drumkit_info><instrumentList><instrument><name>K</name><volume>lots</volume>"
                   "<layer><filename>k.wav</filename></layer></instrument></instrumentList>"
                   "</drumkit_info>");
         return d.string();
       },
       "drumkit.xml", "broken <volume>"},
      {"sfz bad key",
       [&](const fs::path& d) {
         fs::create_directories(d);
         // h9 is neither a key number nor a note name.
         writeText(d / "bad.sfz", "<region> sample=a.wav key=h9\n");
         return (d / "bad.sfz").string();
       },
       "bad.sfz", "key"},
      {"sfz unclosed header",
       [&](const fs::path& d) {
         fs::create_directories(d);
         // The region header is missing its closing '>'.
         writeText(d / "bad.sfz", "<region sample=a.wav key=36\n");
         return (d / "bad.sfz").string();
       },
       "bad.sfz", "not closed"},
      {"sfz pipe",
       [&](const fs::path& d) {
         fs::create_directories(d);
         // A FIFO opened for reading waits until a writer appears, so it must be refused for its
         // file type before it is read.
         EXPECT_EQ(::mkfifo((d / "pipe.aiff").c_str(), 0644), 0);
         writeText(d / "bad.sfz", "<region> sample=pipe.aiff key=36\n");
         return (d / "bad.sfz").string();
       },
       "pipe.aiff", "not a regular file"},
      {"sfz include cycle",
       [&](const fs::path& d) {
         fs::create_directories(d);
         // The two files include each other, and the message must say this is a cycle.
         writeText(d / "bad.sfz", "#include \"a.sfzh\"\n");
         writeText(d / "a.sfzh", "#include \"bad.sfz\"\n");
         return (d / "bad.sfz").string();
       },
       "bad.sfz", "(a cycle)"},
      {"kit file gain",
       [&](const fs::path& d) {
         fs::create_directories(d);
         writeText(d / kKitFileName, "rytmora-kit 1\n[1]\nfile a.wav\ngain 1e9\n");
         return d.string();
       },
       kKitFileName, "out of range"},
      {"no kit",
       [&](const fs::path& d) {
         // An empty folder is refused. The message names the folder, "no-kit", made from the case
         // name with its space replaced.
         fs::create_directories(d);
         return d.string();
       },
       "no-kit", "holds no kit"},
  };
  // A kit is loaded first so the test can show that each refusal leaves a user kit and its labels
  // exactly as they were.
  ASSERT_TRUE(edit->kits.loadKit((kHydrogenKits / "HardElectro1").string()));
  const auto before = edit->kits.kit();
  const std::vector<std::string> chooser = edit->soundChooser[0].items();
  const std::string label = edit->padLabel[0].caption();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = c.name;
    // Spaces become dashes so each case gets a folder name of its own.
    std::replace(folder.begin(), folder.end(), ' ', '-');
    const std::string path = c.make(dir / folder);
    // The messages are cleared so each case is checked for exactly one message of its own.
    platform.messages.clear();
    EXPECT_FALSE(edit->kits.loadKit(path));
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_NE(platform.messages[0].find(c.names), std::string::npos) << platform.messages[0];
    EXPECT_NE(platform.messages[0].find(c.fault), std::string::npos) << platform.messages[0];
    // The shared pointer must be the very same object, not just an equal kit.
    EXPECT_EQ(edit->kits.kit(), before);
    EXPECT_EQ(edit->soundChooser[0].items(), chooser);
    EXPECT_EQ(edit->padLabel[0].caption(), label);
  }
  EXPECT_TRUE(fs::exists(dir / "outside" / "secret.aiff"));
}

TEST(MiniXmlReader, ReadsTheSubsetAndRefusesWhatItDoesNotExpand) {
  // The input covers an XML declaration, a comment, a namespaced attribute, named and numeric
  // entities, and CDATA.
  const auto ok = parseXml(
      "<?xml version='1.0'?><!-- c --><a xmlns:x='u' x:k=\"v&amp;w\"><b>1 &lt; 2 &#x41;</b>"
      "<![CDATA[<raw>]]></a>");
  ASSERT_TRUE(ok.value) << ok.error;
  // Index 1 is the x:k attribute, the one after xmlns:x, with &amp; decoded to '&'.
  EXPECT_EQ(ok.value->attributes.at(1).second, "v&w");
  // &lt; decodes to '<' and the numeric reference &#x41; to 'A'.
  EXPECT_EQ(ok.value->childText("b"), "1 < 2 A");
  // CDATA content is kept raw as the root's text.
  EXPECT_EQ(ok.value->text, "<raw>");
  // These are refused in turn: an unclosed element, a mismatched end tag, character 0, '<' inside
  // an attribute, two roots, empty input, and a DOCTYPE with a SYSTEM identifier.
  for (const char* bad : {"<a>", "<a></b>", "<a>&#0;</a>", "<a b='<'/>", "<a/><b/>", "",
                          "<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>"}) {
    EXPECT_FALSE(parseXml(bad).value) << bad;
  }
  std::string deep;
  // 100 unclosed levels must be refused for their depth, ahead of any complaint that they are not
  // closed.
  for (int i = 0; i < 100; ++i) deep += "<a>";
  EXPECT_NE(parseXml(deep).error.find("nested too deep"), std::string::npos);
}

// ---- Through the window ----

TEST_F(UserKits, AKitFillsTheChoosersPadsAndMixAndTheBuiltInKitComesBack) {
  // Channel 0 is set to place 4 so the test can check that a kit change keeps the list index.
  edit->soundChooser[0].setListIndex(4);  // a snare; channel 1 has the first kick
  channelWithSteps(0, {0, 8, 16, 24});
  channelWithSteps(1, {4, 12, 20, 28});
  // The built-in mix and labels are recorded so they can be compared after switching back at the
  // end.
  const std::vector<float> builtIn = mixOf(nullptr);
  const std::vector<std::string> builtInNames = edit->soundChooser[0].items();
  const std::string builtInLabel = edit->padLabel[0].caption();

  // An empty path stands for a kit folder written by the window's own Save Kit command.
  for (const fs::path& kit : {kHydrogenKits / "BJA_Pacific", makeSfzKit(dir / "sfz"),
                              makeSfzLibrary(dir / "library"), fs::path()}) {
    std::string path = kit.string();
    if (kit.empty()) {  // a kit folder of our own, saved by the window
      // The queued answer is what the save dialog returns, so the kit in use is saved to dir/own.
      platform.saveAnswers.push_back((dir / "own").string());
      edit->saveKitItem.userClick();
      path = (dir / "own").string();
    }
    SCOPED_TRACE(path);
    platform.messages.clear();
    ASSERT_TRUE(edit->kits.loadKit(path))
        << (platform.messages.empty() ? "" : platform.messages[0]);
    const auto& loaded = edit->kits.kit();
    ASSERT_TRUE(loaded);
    // Chooser entries are the two-digit, one-based place number followed by the kit's sound name.
    EXPECT_EQ(edit->soundChooser[0].items()[0], "01 " + loaded->sounds[0].name);
    EXPECT_EQ(edit->padLabel[0].caption(), loaded->sounds[0].name);
    EXPECT_EQ(edit->padSoundItems[4]->caption(), "05 " + loaded->sounds[4].name);
    // The pad's voice shares the kit's sample buffer rather than holding a copy of it.
    EXPECT_EQ(edit->padVoices[0]->samples(), loaded->sounds[0].samples);
    // The channels keep their place numbers; the sound files' names they save stay the built-in's.
    EXPECT_EQ(edit->soundChooser[0].listIndex(), 4);
    // soundPath still names the built-in wave for place 4, whatever kit is loaded.
    EXPECT_EQ(edit->channels[0].soundPath, edit->wavesPath + kit::longName(4));

    const std::vector<float> mixed = mixOf(loaded);
    ASSERT_FALSE(mixed.empty());
    // Onsets on the same grid, sounds of another kind.
    const std::size_t step = static_cast<std::size_t>(edit->stepTicks) * 48;
    for (std::size_t s : {0u, 4u, 8u}) {
      // In the 50 ms after each step starts, the sound must be ten times louder than in the 50 ms
      // before. For step 0 the before-window is empty because of the (s > 0) factor, so only the
      // 1e-4 floor has to be beaten.
      EXPECT_GT(rms(mixed, s * step, s * step + 2400),
                10 * rms(mixed, s * step - 2400 * (s > 0), s * step) + 1e-4f)
          << "onset at step " << s;
    }
    const std::size_t n = std::min(mixed.size(), builtIn.size());
    double diff = 0, base = 0;
    for (std::size_t i = 0; i < n; ++i) {
      diff += std::abs(mixed[i] - builtIn[i]);
      base += std::abs(builtIn[i]);
    }
    // Across the frames both mixes share, the summed absolute difference must be more than half
    // the built-in mix's summed level.
    EXPECT_GT(diff, 0.5 * base);
    // The crossing rates must differ by more than 5%, showing that the sounds are of a different
    // kind.
    EXPECT_GT(std::abs(crossingsPerSecond(mixed, 48000) - crossingsPerSecond(builtIn, 48000)),
              0.05 * crossingsPerSecond(builtIn, 48000));
  }
  edit->builtInKitItem.userClick();
  EXPECT_FALSE(edit->kits.kit());
  EXPECT_EQ(edit->soundChooser[0].items(), builtInNames);
  EXPECT_EQ(edit->padLabel[0].caption(), builtInLabel);
  // Back on the built-in kit, the mix must be identical sample for sample.
  EXPECT_EQ(mixOf(edit->kits.kit()), builtIn);
}

TEST_F(UserKits, APadPlaysTheKitsSoundAtOnce) {
  ASSERT_TRUE(edit->kits.loadKit((kHydrogenKits / "HardElectro1").string()));
  // padMap gives the kit place that pad 0 plays.
  const KitSound& sound = edit->kits.kit()->sounds[edit->padMap[0]];
  edit->padButton[0].userClick();
  std::vector<float> out(2 * 4800);
  // 4800 frames is 0.1 s at 48000.
  engine->renderOffline(out.data(), 4800);
  float peak = 0;
  for (std::size_t i = 0; i < 4800; ++i) peak = std::max(peak, std::abs(out[2 * i]));
  float expected = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(4800, sound.samples->length()); ++i)
    expected = std::max(expected, std::abs(sound.samples->firstSample()[i]));
  // The left peak must match the sample's own peak over the same frames times the left placing
  // factor, within 0.02 plus 5%.
  EXPECT_NEAR(peak, expected * soundPlacing(sound).left, 0.02f + 0.05f * expected);
  EXPECT_GT(peak, 0.01f);
}

TEST_F(UserKits, ALoadOnItsOwnThreadTakesEffectWhenDoneAndACancelKeepsTheOldKit) {
  const std::string kit = (kHydrogenKits / "The Black Pearl 1.0").string();
  // No open answer is queued, so the dialog counts as cancelled and no load starts.
  edit->loadKitItem.userClick();  // cancelled dialog: nothing
  EXPECT_FALSE(edit->kits.loading());
  platform.openAnswers.push_back(kit);
  edit->loadKitItem.userClick();
  EXPECT_TRUE(edit->kits.loading());
  EXPECT_FALSE(edit->kits.kit());  // not yet: the window goes on meanwhile
  // The kit arrives only as timers run, so the loop keeps running them for up to 2000 × 5 ms.
  for (int i = 0; i < 2000 && edit->kits.loading(); ++i) {
    platform.runTimers();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(edit->kits.kit());
  EXPECT_EQ(edit->kits.kit()->name, "The Black Pearl 1.0");
  // The progress log must begin with the load's title and end with "end".
  EXPECT_EQ(platform.progressLog.front().rfind("begin Loading the kit", 0), 0u);
  EXPECT_EQ(platform.progressLog.back(), "end");

  const auto before = edit->kits.kit();
  // With the progress cancelled, the second load must leave `before` in place; the loop waits up
  // to 4000 × 2 ms.
  platform.cancelProgressAt = 0;
  platform.openAnswers.push_back((kHydrogenKits / "ForzeeStereo").string());
  edit->loadKitItem.userClick();
  for (int i = 0; i < 4000 && edit->kits.loading(); ++i) {
    platform.runTimers();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(edit->kits.kit(), before);
}

TEST_F(UserKits, ReplaceSoundChangesOnePlaceOfTheKitInUse) {
  writeTone(dir / "tone.wav", 440, 0.5, 44100);
  // Choice 2 is the third list entry, place 3, which the dialog title shows one-based.
  platform.chooseAnswer = 2;  // "3 Kick 3"
  platform.openAnswers.push_back((dir / "tone.wav").string());
  edit->replaceSoundItem.userClick();
  EXPECT_EQ(platform.openTitles.back(), "Replace Sound 3");
  ASSERT_TRUE(edit->kits.kit());
  // The place is named after the file's stem.
  EXPECT_EQ(edit->kits.kit()->sounds[2].name, "tone");
  // Places that were not replaced keep sharing the built-in kit's buffers.
  EXPECT_EQ(edit->kits.kit()->sounds[0].samples, builtInKitSet()->sounds[0].samples);
  // 0.5 s converted to the mixer's device rate, within 2 frames.
  EXPECT_NEAR(static_cast<double>(edit->kits.kit()->sounds[2].samples->length()),
              0.5 * engine->mixer()->deviceRate(), 2);
  // A choice the list does not hold changes nothing.
  const auto before = edit->kits.kit();
  // The list holds choices 0 to 20, so 21 is outside it.
  platform.chooseAnswer = 21;
  edit->replaceSoundItem.userClick();
  EXPECT_EQ(edit->kits.kit(), before);
}

// ---- The kit with the beat ----

TEST_F(UserKits, APatternSavedWithAKitKeepsItsBytesAndBringsTheKitBack) {
  channelWithSteps(0, {0, 8});
  const std::string plain = (dir / "plain.drm").string();
  // Without a kit, no .rytmora file is written beside the pattern.
  ASSERT_TRUE(edit->files.writePattern(plain));
  EXPECT_FALSE(fs::exists(plain + ".rytmora"));

  // The kit is copied into dir so that it can be deleted later in this test.
  fs::copy(kHydrogenKits / "HardElectro1", dir / "kit");
  ASSERT_TRUE(edit->kits.loadKit((dir / "kit").string()));
  // Loading says where the kit's instruments went; reopening the beat says nothing.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("The places play 1 Kick 1: \"Kick 1\""), std::string::npos)
      << platform.messages[0];
  platform.messages.clear();
  const std::string withKit = (dir / "with-kit.drm").string();
  ASSERT_TRUE(edit->files.writePattern(withKit));
  std::string a, b, why;
  ASSERT_TRUE(readWholeFile(plain, a, &why));
  ASSERT_TRUE(readWholeFile(withKit, b, &why));
  // The pattern file's bytes do not change with a kit loaded; the kit goes only into the .rytmora
  // file beside it.
  EXPECT_EQ(a, b);
  ASSERT_TRUE(fs::exists(withKit + ".rytmora"));

  // Switching to the built-in kit first shows that reading the pattern is what brings HardElectro1
  // back.
  edit->builtInKitItem.userClick();
  ASSERT_TRUE(edit->files.readPattern(withKit));
  ASSERT_TRUE(edit->kits.kit());
  EXPECT_EQ(edit->kits.kit()->name, "HardElectro1");
  EXPECT_TRUE(platform.messages.empty());

  // A beat without a kit beside it plays the built-in kit.
  ASSERT_TRUE(edit->files.readPattern(plain));
  EXPECT_FALSE(edit->kits.kit());

  // The kit is gone: one message, the built-in kit, the pattern itself opened.
  fs::remove_all(dir / "kit");
  // The switch is set to 0 so that finding it at 1 afterwards proves the pattern itself was read
  // even though the kit was gone.
  edit->channelSwitch[0].setValue(0);
  ASSERT_TRUE(edit->files.readPattern(withKit));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("with-kit.drm"), std::string::npos) << platform.messages[0];
  EXPECT_NE(platform.messages[0].find("built-in kit"), std::string::npos);
  EXPECT_FALSE(edit->kits.kit());
  EXPECT_EQ(edit->channelSwitch[0].value(), 1);
}

// ---- The mixer's side ----

// The step player on an offline engine, as Export Mix drives it: the left channel of `frames`,
// with `kit` handed to the mixer (null: none) before the block holding frame `switchAt`.
std::vector<float> playWithKitChange(const BeatSource& beat, std::shared_ptr<const KitSet> kit,
                                     std::int64_t switchAt, std::int64_t frames) {
  // The shared beat state and song are taken from an export plan of the pattern.
  const ExportRun run = planExport(beat, ExportSource::kPattern, 4);
  auto engine = AudioEngine::offline(48000);
  auto start = std::make_unique<PlaySnapshot>();
  start->kind = PlaySnapshot::Kind::kStart;
  start->run = 1;
  // tickZero is set a millisecond before the clock's zero point.
  start->tickZero = AudioClock::time_point{} - std::chrono::milliseconds(1);
  start->state = run.beat.state;
  start->song = run.beat.song;
  engine->publishBeat(std::move(start));
  std::vector<float> left, block(2 * 256);
  for (std::int64_t at = 0; at < frames; at += 256) {
    // The kit goes to the mixer before the 256-frame block containing switchAt. With switchAt 0
    // that is the first block, and a null kit is never set, so the built-in sounds play
    // throughout.
    if (kit && at <= switchAt && switchAt < at + 256) engine->mixer()->setKit(kit);
    engine->renderOffline(block.data(), 256);
    // Each block is interleaved stereo; only the left samples are kept.
    for (int i = 0; i < 256; ++i) left.push_back(block[2 * i]);
  }
  return left;
}

TEST_F(UserKits, ChannelsTakeANewKitAtTheirNextStepWhileTheOldSoundRingsOn) {
  writeTone(dir / "tone.wav", 440, 0.1, 44100);
  // The one-place kit gives place 1 a 0.1 s tone in place of Kick 1.
  writeText(dir / kKitFileName, "rytmora-kit 1\nname tones\n[1]\nname Tone\nfile tone.wav\n");
  ASSERT_TRUE(edit->kits.loadKit(dir.string()));
  const auto kit = edit->kits.kit();
  channelWithSteps(1, {0, 1, 2, 3});  // channel 2 plays place 1 (Kick 1)
  const BeatSource beat = beatOf(*edit);
  const std::int64_t step = static_cast<std::int64_t>(edit->stepTicks) * 48;
  const std::int64_t frames = 4 * step;
  const auto builtIn = playWithKitChange(beat, nullptr, 0, frames);
  const auto user = playWithKitChange(beat, kit, 0, frames);
  // Handed over while step 1's kick rings, 1000 frames after it started.
  const std::int64_t switchAt = step + 1024;
  const auto changed = playWithKitChange(beat, kit, switchAt, frames);
  auto same = [](const std::vector<float>& a, const std::vector<float>& b, std::int64_t from,
                 std::int64_t to) {
    return std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
  };
  // The two kits must differ during step 1, or the checks after this would prove nothing.
  ASSERT_FALSE(same(builtIn, user, step, 2 * step));
  // Both steps up to the switch's step match the built-in run exactly.
  EXPECT_TRUE(same(changed, builtIn, 0, 2 * step)) << "the old kick rings on to its end";
  // Sound must still be present in the block after the switch.
  EXPECT_GT(rms(changed, switchAt, switchAt + 256), 0.001f);
  // From step 2 on, the output equals the run that used the new kit from the start.
  EXPECT_TRUE(same(changed, user, 2 * step, 4 * step)) << "the next step plays the new kit";
}

TEST(MixerKits, AnOldKitIsFreedOnTheWindowThreadOnlyAfterTheAudioSideLetsGoOfIt) {
  Mixer mixer(48000);
  // A copy is used so that this test holds the only strong reference, which the weak pointer then
  // tracks.
  auto kit = std::make_shared<KitSet>(*builtInKitSet());
  std::weak_ptr<const KitSet> watch = kit;
  ASSERT_TRUE(mixer.setKit(std::move(kit)));
  ASSERT_TRUE(mixer.setKit(nullptr));
  // reclaim before any render cannot free the first kit, since it is still waiting in the mixer's
  // queue.
  mixer.reclaim();
  EXPECT_FALSE(watch.expired());  // still in the command queue
  FixedRateTimeline timeline(48000, AudioClock::time_point{});
  std::vector<float> out(2 * 256);
  // Rendering takes the queued commands; the replaced kit is handed back rather than freed during
  // the render.
  mixer.render(out.data(), 256, timeline);
  EXPECT_FALSE(watch.expired());  // handed back, not freed on the audio side
  // This second reclaim, on the calling thread, drops the last reference.
  mixer.reclaim();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace ry::test

namespace ry::test {
namespace {

// ---- Projects ----

class Projects : public UserKits {
 protected:
  void SetUp() override {
    UserKits::SetUp();
    // A skipped UserKits::SetUp leaves dir empty, so the state folder is set only when the test
    // will run.
    if (IsSkipped()) return;
    platform.state = (dir / "state").string();
  }
};

TEST_F(Projects, AProjectCarriesTheSongTheKitAndTheExportChoicesToAnotherMachine) {
  channelWithSteps(0, {0, 8});
  // Store, choose slot 0 and add: the song list gets the one entry that is checked on the other
  // machine.
  edit->storeButton.click();
  edit->slotButton[0].click();
  edit->addButton.click();
  fs::copy(kHydrogenKits / "HardElectro1", dir / "kit");
  ASSERT_TRUE(edit->kits.loadKit((dir / "kit").string()));
  // Loading says where the kit's instruments went; reopening the beat says nothing.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("The places play 1 Kick 1: \"Kick 1\""), std::string::npos)
      << platform.messages[0];
  platform.messages.clear();
  ExportChoices choices;
  choices.rate = 96000;
  choices.loops = 3;
  // These choices differ from the defaults so that they can be seen to survive the trip.
  edit->exporter.rememberChoices(choices);
  const std::string project = (dir / "beat.rytmora-project").string();
  ASSERT_TRUE(edit->projects.saveProject(project)) << platform.messages.back();
  const auto kitBefore = edit->kits.kit();
  const std::vector<std::string> songList = edit->songList.items();

  // Elsewhere: no kit folder, another state folder, a fresh window.
  fs::remove_all(dir / "kit");
  // A second platform, engine and Edit with their own state folder stand for another machine.
  FakePlatform other;
  other.state = (dir / "other-state").string();
  auto otherEngine = AudioEngine::offline(48000);
  Edit there(other, *otherEngine);
  there.shell.startUp();
  ASSERT_TRUE(there.projects.openProject(project))
      << (other.messages.empty() ? "" : other.messages[0]);
  EXPECT_TRUE(other.messages.empty());
  ASSERT_TRUE(there.kits.kit());
  EXPECT_EQ(there.kits.kit()->name, kitBefore->name);
  for (int k = 0; k < kKitPlaces; ++k)
    EXPECT_EQ(there.kits.kit()->sounds[k].samples->padded, kitBefore->sounds[k].samples->padded);
  ASSERT_EQ(there.songList.items().size(), 1u);
  // rfind at position 0 tests for a prefix: the entry must begin with the saved entry's text.
  EXPECT_EQ(there.songList.items()[0].rfind(songList[0], 0), 0u);
  EXPECT_EQ(there.patternSlots[0].stored, kTrue);
  EXPECT_EQ(there.exporter.rememberedChoices().rate, 96000);
  EXPECT_EQ(there.exporter.rememberedChoices().loops, 3);
  // The kit it brought is the one a beat saved there names: the project itself, as nothing of
  // it was unpacked.
  const BeatExtras extras = there.files.extrasOfEditor(BeatFileKind::kSong);
  // The kit entry's second line names the project file itself as the kit's origin.
  ASSERT_TRUE(extras.find("kit"));
  EXPECT_EQ(extras.find("kit")->lines[1], "origin " + fs::absolute(project).string());
  // Opening the project unpacks nothing into the other state folder.
  EXPECT_FALSE(fs::exists(fs::path(other.state) / "projects"));
}

TEST_F(Projects, ADamagedProjectIsRefusedWithOneMessageAndChangesNothing) {
  channelWithSteps(0, {0});
  const std::string good = (dir / "good.rytmora-project").string();
  ASSERT_TRUE(edit->kits.loadKit((kHydrogenKits / "HardElectro1").string()));
  ASSERT_TRUE(edit->projects.saveProject(good));
  std::string bytes, why;
  ASSERT_TRUE(readWholeFile(good, bytes, &why));
  // The position of the first kit entry's name; the damaged copies are made after it.
  const std::size_t kitAt = bytes.find("kit/01-");
  ASSERT_NE(kitAt, std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;
  };
  std::string badSample = bytes;
  // "fLaC" is the FLAC stream marker; replacing the first one after the kit entry spoils that
  // sample only.
  badSample.replace(badSample.find("fLaC", kitAt), 4, "JUNK");
  std::string badName = bytes;
  // The entry's name is rewritten so that it would reach outside kit/.
  badName.replace(kitAt, 7, "kit/../");
  const std::vector<Case> cases = {
      {"cut", bytes.substr(0, bytes.size() / 2), "more than the file holds"},
      {"not a project", "hello", "not a Rytmora project"},
      {"escaping name", badName, "an entry named"},
      {"no song", "rytmora-project 1\nexport 0\n\n", "holds no song"},
      {"claims too much", "rytmora-project 1\nsong 99999999999\nLIST\n", "claims"},
  };
  // A different kit is loaded so that any change made by a refused project would show.
  ASSERT_TRUE(edit->kits.loadKit((kHydrogenKits / "Audiophob").string()));
  const auto kitBefore = edit->kits.kit();
  const auto songBefore = edit->songList.items();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / (std::string(c.name) + ".rytmora-project")).string();
    writeText(path, c.bytes);
    platform.messages.clear();
    EXPECT_FALSE(edit->projects.openProject(path));
    ASSERT_EQ(platform.messages.size(), 1u);
    // Each message must name the file refused as well as the fault.
    EXPECT_NE(platform.messages[0].find(path), std::string::npos) << platform.messages[0];
    EXPECT_NE(platform.messages[0].find(c.fault), std::string::npos) << platform.messages[0];
    EXPECT_EQ(edit->kits.kit(), kitBefore);
    EXPECT_EQ(edit->songList.items(), songBefore);
    EXPECT_EQ(edit->channelSwitch[0].value(), 1);
    std::string after;
    ASSERT_TRUE(readWholeFile(path, after, &why));
    // A refused project is left on disk byte for byte as written.
    EXPECT_EQ(after, c.bytes);
  }
  // Refused projects must leave nothing unpacked in the state folder.
  EXPECT_FALSE(fs::exists(dir / "state" / "projects") && !fs::is_empty(dir / "state" / "projects"));

  // A damaged sample silences its sound only: the project opens with the rest of its kit.
  const std::string damaged = (dir / "damaged sample.rytmora-project").string();
  writeText(damaged, badSample);
  EXPECT_TRUE(edit->projects.openProject(damaged));
  ASSERT_TRUE(edit->kits.kit());
  // The spoiled entry is place 1's, so sounds[0] is silent while sounds[1] keeps its layers.
  EXPECT_TRUE(edit->kits.kit()->sounds[0].layers.empty());
  EXPECT_EQ(edit->kits.kit()->sounds[0].samples->length(), 0u);
  EXPECT_FALSE(edit->kits.kit()->sounds[1].layers.empty());
}

}  // namespace
}  // namespace ry::test
