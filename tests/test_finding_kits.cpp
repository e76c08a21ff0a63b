// Finding kits: hostile .h2drumkit archives refused with a message and nothing written; a real
// kit packed by tar loads equal to its folder; the installed kits found in the user's and the
// system's kits folders, broken ones left out with a note; Kit > Installed Kits in the window, with
// its preview; Load Kit's folder, the kit's name in the title, and Replace Sound's names.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/kits/InstalledKits.h"
#include "files/AtomicFile.h"
#include "files/KitArchive.h"
#include "files/KitFinder.h"
#include "files/KitLoader.h"
#include "files/TarGzReader.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"
#include "support/EditFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace ry::test {
namespace {

// The folder where the system's Hydrogen kits are installed. Tests that need the real HardElectro1
// or VariBreaks kits skip themselves when it is absent.
const fs::path kHydrogenKits = "/usr/share/hydrogen/data/drumkits";

// Creates any missing parent folders first, so a test can write a kit file deep inside a fresh
// folder in one call.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
  std::string bytes;
  // Reads through the project's own reader with a 2^30-byte cap, so a failed read shows up as a
  // test failure rather than silently returning empty bytes.
  EXPECT_TRUE(readWholeFile(path.string(), bytes, nullptr, std::uint64_t{1} << 30));
  return bytes;
}

// One tar entry as a writer would make it; `size` may claim more than `data` holds.
struct Entry {
  std::string name;
  char type = '0';
  std::string data;
  // When set, it is written into the header's size field exactly as given, up to 12 bytes. This is
  // how a header can claim a huge or base-256 size that the data does not back.
  std::string sizeField;  // "" : the data's size in octal
  std::string link;
  std::string prefix;  // the ustar prefix of a long name
};

// Builds an uncompressed tar in ustar layout, one 512-byte header per entry followed by its data.
// Any field longer than its slot is cut to fit: 100 bytes for the name and link, 12 for the size,
// 155 for the prefix.
std::string tarOf(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    std::string h(512, '\0');
    std::memcpy(h.data(), e.name.data(), std::min<std::size_t>(e.name.size(), 100));
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 108, "0001750", 7);
    std::memcpy(h.data() + 116, "0001750", 7);
    char size[16];
    // The default size is eleven octal digits, so 2000 bytes of data are written as "00000003720".
    std::snprintf(size, sizeof size, "%011llo", static_cast<unsigned long long>(e.data.size()));
    const std::string sizeText = e.sizeField.empty() ? std::string(size) : e.sizeField;
    std::memcpy(h.data() + 124, sizeText.data(), std::min<std::size_t>(sizeText.size(), 12));
    std::memcpy(h.data() + 136, "14712345670", 11);
    h[156] = e.type;
    std::memcpy(h.data() + 157, e.link.data(), std::min<std::size_t>(e.link.size(), 100));
    // The "ustar\0" magic followed by version "00" marks the header as ustar, which is what makes
    // the prefix at offset 345 count as part of the name.
    std::memcpy(h.data() + 257,
                "ustar\0"
                "00",
                8);
    std::memcpy(h.data() + 345, e.prefix.data(), std::min<std::size_t>(e.prefix.size(), 155));
    // The checksum is the byte sum of the whole header with its own eight bytes counted as spaces.
    // It is then written as six octal digits and a NUL, leaving the eighth byte a space.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : h) sum += static_cast<unsigned char>(c);
    char check[8];
    std::snprintf(check, sizeof check, "%06o", sum);
    std::memcpy(h.data() + 148, check, 7);
    out += h;
    out += e.data;
    // Pads the data to the next 512-byte boundary. For example, 2000 bytes leave 2000 % 512 = 464,
    // so 48 zero bytes follow; data that already fills whole blocks gets none.
    out.append((512 - e.data.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of the archive.
  out.append(1024, '\0');
  return out;
}

std::string gzipOf(const std::string& data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer rather than a raw zlib
  // stream, which is what .h2drumkit files are.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The buffer is sized from deflateBound plus spare room, so that the single Z_FINISH call below
  // can complete the whole stream.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Trims the buffer to the bytes deflate actually produced.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const char* const kKitXml =
    "<?xml version=\"1.0\"?>\n<drumkit_info><name>Tiny Kit</name><instrumentList>"
    "<instrument><id>0</id><name>Kick</name><filename>kick.wav</filename></instrument>"
    "</instrumentList></drumkit_info>\n";

// Everything under `dir`, to see that a refused archive wrote nothing.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

TEST(KitArchive, ReadsNamesAsWritersWriteThem) {
  // In a pax record, the leading length counts the whole record, including its own digits and the
  // newline. The assert keeps "32" correct if the path is ever edited.
  const std::string paxRecord = "32 path=kit/a/long/pax/name.wav\n";
  ASSERT_EQ(paxRecord.size(), 32u);
  // Each entry spells a name the way some tar writer does: a "./" lead, doubled slashes, a ustar
  // prefix, a pax path record and a GNU long-name entry. The pax and GNU entries rename the entry
  // after them, and the directory entry is not expected among the files.
  const std::string tar = tarOf({
      {"./kit/", '5', "", "", "", ""},
      {"./kit//drumkit.xml", '0', "xml", "", "", ""},
      {"kick.wav", '0', "K", "", "", "kit/samples"},  // a ustar prefix
      {"././@PaxHeader", 'x', paxRecord, "", "", ""},
      {"short", '0', "P", "", "", ""},
      {"././@LongLink", 'L', std::string("kit/gnu/long/name.wav") + '\0', "", "", ""},
      {"cut", '0', "G", "", "", ""},
  });
  const TarRead read = readTarGz(gzipOf(tar));
  ASSERT_TRUE(read.ok()) << read.error;
  std::vector<std::string> names;
  for (const TarFile& f : read.files) names.push_back(f.name + "=" + f.bytes);
  EXPECT_EQ(names,
            (std::vector<std::string>{"kit/drumkit.xml=xml", "kit/samples/kick.wav=K",
                                      "kit/a/long/pax/name.wav=P", "kit/gnu/long/name.wav=G"}));
}

TEST(KitArchive, KeepsOnlyWhatIsAskedAndStopsAfterIt) {
  // The third entry would be refused for its "..". Because reading stops after the first kept
  // file, the read succeeds without ever reaching it.
  const std::string tar = tarOf({{"kit/a.wav", '0', std::string(2000, 'a'), "", "", ""},
                                 {"kit/drumkit.xml", '0', "xml", "", "", ""},
                                 {"kit/../../never-read", '0', "x", "", "", ""}});
  TarReadOptions options;
  options.keep = [](const std::string& name, std::uint64_t) {
    return name.ends_with("drumkit.xml");
  };
  options.stopAfterFirstKept = true;
  const TarRead read = readTarGz(gzipOf(tar), options);
  ASSERT_TRUE(read.ok()) << read.error;
  // A file that is skipped is still listed, with its size but without its bytes, ahead of the kept
  // one.
  ASSERT_EQ(read.files.size(), 2u);
  EXPECT_FALSE(read.files[0].kept);
  EXPECT_TRUE(read.files[0].bytes.empty());
  EXPECT_EQ(read.files[0].size, 2000u);
  EXPECT_EQ(read.files[1].bytes, "xml");
}

// Each hostile archive is refused by the reader and by Load Kit, with a message naming the
// fault, and nothing appears on disk.
TEST(KitArchive, HostileArchivesAreRefusedAndWriteNothing) {
  // A well-formed kit archive. Several cases cut it short or leave its gzip wrapper off.
  const std::string good = tarOf({{"kit/drumkit.xml", '0', kKitXml, "", "", ""},
                                  {"kit/kick.wav", '0', std::string(4000, 'k'), "", "", ""}});
  const std::string goodGz = gzipOf(good);
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  // Each case holds the bytes to load and a phrase the error must contain. The "cut inside the
  // tar" bytes stop before the second entry's header at offset 1024.
  const std::vector<Case> cases = {
      {"dot-dot", gzipOf(tarOf({{"kit/../../escaped.wav", '0', "x", "", "", ""}})), "\"..\""},
      {"absolute", gzipOf(tarOf({{"/tmp/rytmora-absolute.wav", '0', "x", "", "", ""}})),
       "absolute path"},
      {"symlink", gzipOf(tarOf({{"kit/kick.wav", '2', "", "", "/etc/passwd", ""}})), "a link"},
      {"hard link", gzipOf(tarOf({{"kit/kick.wav", '1', "", "", "kit/drumkit.xml", ""}})),
       "a link"},
      {"device", gzipOf(tarOf({{"kit/dev", '3', "", "", "", ""}})), "device"},
      {"fifo", gzipOf(tarOf({{"kit/fifo", '6', "", "", "", ""}})), "FIFO"},
      {"huge claimed size", gzipOf(tarOf({{"kit/kick.wav", '0', "x", "77777777777", "", ""}})),
       "claims a size"},
      {"base-256 size",
       gzipOf(tarOf(
           {{"kit/kick.wav", '0', "x", std::string("\x80\0\0\0\0\0\0\x10\0\0\0\0", 12), "", ""}})),
       "claims a size"},
      {"truncated gzip", goodGz.substr(0, goodGz.size() / 2), "ends early"},
      {"cut inside the tar", gzipOf(good.substr(0, 700)), "ends early"},
      {"not a tar", gzipOf(std::string(3000, 'n')), "not a tar"},
      {"not gzip", good, "not a gzip"},
      {"empty", "", "empty"},
      {"no kit", gzipOf(tarOf({{"kit/readme.txt", '0', "hi", "", "", ""}})), "no drumkit.xml"},
  };
  const fs::path dir = freshTestFolder("rytmora-archive");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The "no kit" archive is a valid tar, so only Load Kit refuses it; the reader alone would
    // accept it.
    if (std::string(c.says) != "no drumkit.xml") {
      const TarRead read = readTarGz(c.bytes);
      EXPECT_FALSE(read.ok());
      EXPECT_NE(read.error.find(c.says), std::string::npos) << read.error;
      EXPECT_TRUE(read.files.empty());
    }
    const fs::path file = dir / "hostile.h2drumkit";
    writeFile(file, c.bytes);
    // Taken after the hostile file is written, so any file the load itself created would make the
    // listing differ.
    const auto before = listing(dir);
    const KitLoadResult r = loadKit(file.string(), 48000);
    EXPECT_EQ(r.kit, nullptr);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("hostile.h2drumkit"), std::string::npos) << r.error;
    EXPECT_EQ(listing(dir), before);
    // Checks the places the absolute-path and dot-dot cases point at, outside the test folder.
    EXPECT_FALSE(fs::exists("/tmp/rytmora-absolute.wav"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escaped.wav"));
  }
  fs::remove_all(dir);
}

// A kit of the package packed as Hydrogen exports it plays the same sounds as its folder.
TEST(KitArchive, RealKitPackedByTarLoadsEqualToItsFolder) {
  // Skipped rather than failed when the system has no Hydrogen kits package.
  if (!fs::exists(kHydrogenKits / "HardElectro1")) GTEST_SKIP() << "hydrogen-drumkits missing";
  const fs::path dir = freshTestFolder("rytmora-archive");
  const fs::path archive = dir / "HardElectro1.h2drumkit";
  // Packs the kit as a folder at the archive's top level, which is the layout the loader must
  // accept.
  const std::string command =
      "tar -C " + kHydrogenKits.string() + " -czf " + archive.string() + " HardElectro1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto before = listing(dir);
  const KitLoadResult packed = loadKit(archive.string(), 48000);
  const KitLoadResult folder = loadKit((kHydrogenKits / "HardElectro1").string(), 48000);
  ASSERT_NE(packed.kit, nullptr) << packed.error;
  ASSERT_NE(folder.kit, nullptr) << folder.error;
  // Loading the archive must leave the folder holding it unchanged; nothing may be unpacked beside
  // it.
  EXPECT_EQ(listing(dir), before);
  EXPECT_EQ(packed.kit->name, folder.kit->name);
  // The archive is the file the kit comes from (an export may not write over it).
  EXPECT_EQ(packed.kit->origin, archive.string());
  EXPECT_EQ(packed.notes, folder.notes);
  // Compares every kit place, including both gain and pan and the decoded sample data.
  for (int p = 0; p < kKitPlaces; ++p) {
    SCOPED_TRACE(p);
    const KitSound& a = packed.kit->sounds[static_cast<std::size_t>(p)];
    const KitSound& b = folder.kit->sounds[static_cast<std::size_t>(p)];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.gain, b.gain);
    EXPECT_EQ(a.pan, b.pan);
    ASSERT_NE(a.samples, nullptr);
    ASSERT_NE(b.samples, nullptr);
    EXPECT_EQ(a.samples->padded, b.samples->padded);
    EXPECT_EQ(a.samples->bytes, b.samples->bytes);
    // A sound from the archive keeps its file's bytes, so Save Kit As has them.
    if (!b.source.empty()) {
      ASSERT_NE(a.fileBytes, nullptr);
      EXPECT_EQ(*a.fileBytes, readFile(b.source));
    }
  }
  fs::remove_all(dir);
}

TEST(KitFinder, KitsFoldersFollowTheEnvironment) {
  struct Case {
    KitFolderPlaces places;
    std::vector<std::string> folders;
  };
  // Each case gives the home folder, the XDG data home and the list of XDG data dirs. With no data
  // dirs, /usr/local/share and /usr/share are used. Relative entries are dropped and a trailing
  // slash is trimmed. An empty home adds no folders under it.
  const std::vector<Case> cases = {
      {{"/home/u", "", {}},
       {"/home/u/.hydrogen/data/drumkits", "/home/u/.local/share/hydrogen/data/drumkits",
        "/usr/local/share/hydrogen/data/drumkits", "/usr/share/hydrogen/data/drumkits"}},
      {{"/home/u", "/data", {"/opt/share/", "relative/share"}},
       {"/home/u/.hydrogen/data/drumkits", "/data/hydrogen/data/drumkits",
        "/opt/share/hydrogen/data/drumkits"}},
      // A relative XDG_DATA_HOME counts as unset.
      {{"/home/u", "data", {"/usr/share"}},
       {"/home/u/.hydrogen/data/drumkits", "/home/u/.local/share/hydrogen/data/drumkits",
        "/usr/share/hydrogen/data/drumkits"}},
      {{"", "", {"/usr/share"}}, {"/usr/share/hydrogen/data/drumkits"}},
  };
  for (const Case& c : cases) EXPECT_EQ(kitFolders(c.places), c.folders);
}

std::string kitXml(const std::string& name) {
  return "<?xml version=\"1.0\"?><drumkit_info><name>" + name +
         "</name><instrumentList/></drumkit_info>";
}

TEST(KitFinder, FindsKitFoldersAndArchivesAndNotesBrokenOnes) {
  const fs::path root = freshTestFolder("rytmora-finder");
  // With these three places, kitFolders yields the home, XDG and system kit folders, in that
  // order, all inside the test root.
  KitFolderPlaces places{
      (root / "home").string(), (root / "xdg").string(), {(root / "sys").string()}};
  const std::vector<std::string> folders = kitFolders(places);
  ASSERT_EQ(folders.size(), 3u);
  writeFile(fs::path(folders[0]) / "Zulu" / "drumkit.xml", kitXml("Zulu Kit"));
  writeFile(fs::path(folders[0]) / "alpha" / "drumkit.xml", kitXml("alpha kit"));
  // A folder without drumkit.xml and a stray file are passed over without a note; only the three
  // broken kits below add notes.
  writeFile(fs::path(folders[0]) / "notakit" / "readme.txt", "no kit here");
  writeFile(fs::path(folders[0]) / "stray.txt", "neither");
  // A drumkit.xml with no name: the kit is listed under its folder's name.
  writeFile(fs::path(folders[1]) / "Nameless" / "drumkit.xml",
            "<drumkit_info><instrumentList/></drumkit_info>");
  writeFile(fs::path(folders[1]) / "Packed.h2drumkit",
            gzipOf(tarOf({{"Packed/sample.wav", '0', "x", "", "", ""},
                          {"Packed/drumkit.xml", '0', kitXml("Packed Kit"), "", "", ""}})));
  // Unfinished XML, a file that is not a drumkit, and an archive reaching outside with "..". Each
  // should be left out with a note.
  writeFile(fs::path(folders[2]) / "Broken" / "drumkit.xml", "<drumkit_info><name>oops");
  writeFile(fs::path(folders[2]) / "Foreign" / "drumkit.xml", "<song><name>x</name></song>");
  writeFile(fs::path(folders[2]) / "Hostile.h2drumkit",
            gzipOf(tarOf({{"../drumkit.xml", '0', kitXml("Out"), "", "", ""}})));
  writeFile(fs::path(folders[2]) / "Good" / "drumkit.xml", kitXml("Good Kit"));

  // The system folder named twice (through a link) is looked through once.
  fs::create_directory_symlink(folders[2], root / "sys-again");
  std::vector<std::string> withTwice = folders;
  withTwice.push_back((root / "sys-again").string());
  withTwice.push_back((root / "missing").string());
  // The link repeats the system folder, and the missing folder does not exist. Neither may add
  // kits or notes.
  const KitSearch search = findKits(withTwice);

  std::vector<std::string> found;
  for (const FoundKit& k : search.kits) {
    found.push_back(k.name + (k.archive ? " (archive)" : "") + " in " +
                    fs::path(k.folder).lexically_relative(root).string());
  }
  // Within a folder, kits are sorted without regard to case, so "alpha" precedes "Zulu". Archives
  // are named by their drumkit.xml, not by the file name.
  EXPECT_EQ(found, (std::vector<std::string>{
                       "alpha kit in home/.hydrogen/data/drumkits",
                       "Zulu Kit in home/.hydrogen/data/drumkits",
                       "Nameless in xdg/hydrogen/data/drumkits",
                       "Packed Kit (archive) in xdg/hydrogen/data/drumkits",
                       "Good Kit in sys/hydrogen/data/drumkits",
                   }));
  // For an archive, the kit's path is the archive file itself rather than a folder.
  EXPECT_EQ(search.kits[3].path, (fs::path(folders[1]) / "Packed.h2drumkit").string());
  ASSERT_EQ(search.notes.size(), 3u);
  std::string notes;
  for (const auto& n : search.notes) notes += n + "\n";
  for (const char* name : {"Broken", "Foreign", "Hostile.h2drumkit"})
    EXPECT_NE(notes.find(name), std::string::npos) << notes;
  EXPECT_NE(notes.find("\"..\""), std::string::npos) << notes;
  fs::remove_all(root);
}

TEST(KitFinder, FindsThePackagesKitsByTheirNames) {
  if (!fs::exists(kHydrogenKits / "HardElectro1")) GTEST_SKIP() << "hydrogen-drumkits missing";
  // Every kit found here must be a folder holding a drumkit.xml, with no notes at all, so the
  // installed package has no broken kits.
  const KitSearch search = findKits({kHydrogenKits.string()});
  std::set<std::string> names;
  for (const FoundKit& k : search.kits) {
    names.insert(k.name);
    EXPECT_TRUE(fs::exists(fs::path(k.path) / "drumkit.xml")) << k.path;
  }
  EXPECT_TRUE(search.notes.empty());
  // Named by drumkit.xml, not by the folder.
  EXPECT_TRUE(names.count("Forzee Stereo Drumkit"));
  EXPECT_FALSE(names.count("ForzeeStereo"));
  EXPECT_TRUE(names.count("HardElectro1"));
  EXPECT_GE(search.kits.size(), 14u);
}

// ---- In the window ----

class FindingKitsWindow : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    dir = freshTestFolder("rytmora-kits-window");
  }
  void TearDown() override { fs::remove_all(dir); }

  // The peak of what the output plays next, over `frames`.
  float nextPeak(std::size_t frames = 9600) {
    // Renders two floats per frame and returns the largest absolute sample across both.
    std::vector<float> out(2 * frames);
    engine->renderOffline(out.data(), frames);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::abs(v));
    return peak;
  }

  void waitForTheLoad() {
    // Runs the platform's timers between sleeps so the finished load is delivered. It gives up
    // after 2000 rounds of 5 ms, about ten seconds.
    for (int i = 0; i < 2000 && edit->kits.loading(); ++i) {
      platform.runTimers();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  fs::path dir;
};

TEST_F(FindingKitsWindow, InstalledKitsPreviewsAnInstrumentAndLoadsTheKitChosen) {
  if (!fs::exists(kHydrogenKits / "HardElectro1")) GTEST_SKIP() << "hydrogen-drumkits missing";
  const fs::path kits = dir / "drumkits";
  fs::create_directories(kits);
  fs::copy(kHydrogenKits / "HardElectro1", kits / "HardElectro1");
  // The archive's file name differs from its kit's name, so the list must show the name from
  // drumkit.xml.
  const std::string command = "tar -C " + kHydrogenKits.string() + " -czf " +
                              (kits / "Packed.h2drumkit").string() + " VariBreaks";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Only this folder is searched, so exactly the two kits placed here are listed.
  edit->installedKits.folders = {kits.string()};
  const auto padSound = edit->padVoices[0]->samples();
  // Renders once before the dialog, so the peak measured after the preview covers only what
  // follows it.
  nextPeak();

  std::vector<std::string> shown;
  std::vector<std::string> instruments;
  bool previewed = false;
  float previewPeak = 0;
  // Stands in for the dialog: it records the list and previews instrument 0 of the archive's kit.
  // An out-of-range instrument must fail with an error. Returning 0 picks the first kit listed.
  platform.installedKitsAnswer = [&](InstalledKits& model) -> std::optional<int> {
    for (int i = 0; i < static_cast<int>(model.kits().size()); ++i)
      shown.push_back(model.entryText(i));
    std::string error;
    instruments = model.instruments(1, error);
    EXPECT_TRUE(error.empty()) << error;
    // An instrument of the archive's kit plays before anything is loaded.
    previewed = model.preview(1, 0, error);
    EXPECT_TRUE(error.empty()) << error;
    previewPeak = nextPeak();
    EXPECT_FALSE(model.preview(1, 999, error));
    EXPECT_FALSE(error.empty());
    return 0;
  };
  edit->installedKitsItem.userClick();
  EXPECT_EQ(platform.installedKitsDialogs, 1);
  ASSERT_EQ(shown.size(), 2u);
  // rfind with position 0 checks that the entry text begins with the kit's name; the folder
  // follows later in the text.
  EXPECT_EQ(shown[0].rfind("HardElectro1", 0), 0u) << shown[0];
  EXPECT_EQ(shown[1].rfind("VariBreaks (archive)", 0), 0u) << shown[1];
  EXPECT_NE(shown[1].find(kits.string()), std::string::npos);
  EXPECT_FALSE(instruments.empty());
  EXPECT_TRUE(previewed);
  EXPECT_GT(previewPeak, 0.01f);
  // The preview changed neither the kit in use nor the pads.
  EXPECT_EQ(edit->padVoices[0]->samples(), padSound);

  // The kit chosen loads as Load Kit loads it: on its thread, with progress.
  EXPECT_TRUE(edit->kits.loading());
  waitForTheLoad();
  ASSERT_TRUE(edit->kits.kit());
  EXPECT_EQ(edit->kits.kit()->name, "HardElectro1");
  // The loading thread reports its progress, and the first entry in the log is the start of the
  // load.
  EXPECT_EQ(platform.progressLog.front().rfind("begin Loading the kit", 0), 0u);
  EXPECT_NE(edit->windowCaption.find("HardElectro1"), std::string::npos) << edit->windowCaption;
  // Going back to the built-in kit drops the kit's name from the window title.
  edit->builtInKitItem.userClick();
  EXPECT_EQ(edit->windowCaption, "Rytmora");
}

TEST_F(FindingKitsWindow, NoKitsFoundSaysWhereItLookedAndACancelLoadsNothing) {
  edit->installedKits.folders = {(dir / "nothing-here").string()};
  edit->installedKitsItem.userClick();
  // With no kits found, no dialog opens; a message names the folders that were searched.
  EXPECT_EQ(platform.installedKitsDialogs, 0);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("No installed kits were found"), std::string::npos);
  EXPECT_NE(platform.messages[0].find("nothing-here"), std::string::npos);

  writeFile(dir / "kits" / "A" / "drumkit.xml", kitXml("A"));
  edit->installedKits.folders = {(dir / "kits").string()};
  edit->installedKitsItem.userClick();  // cancelled
  EXPECT_EQ(platform.installedKitsDialogs, 1);
  EXPECT_FALSE(edit->kits.loading());
  EXPECT_FALSE(edit->kits.kit());
}

TEST_F(FindingKitsWindow, LoadKitOpensInTheKitsFolderLastUsed) {
  const fs::path first = dir / "first", second = dir / "second";
  // Only the second folder exists, so the open dialog must skip the first one.
  fs::create_directories(second);
  edit->installedKits.folders = {first.string(), second.string()};
  edit->loadKitItem.userClick();  // cancelled
  ASSERT_EQ(platform.openFolders.size(), 1u);
  EXPECT_EQ(platform.openFolders[0], second.string());  // the first that exists
  EXPECT_NE(platform.openFilters[0].pattern.find("*.h2drumkit"), std::string::npos);

  writeFile(dir / "mine" / "Kit" / "drumkit.xml", kitXml("Mine"));
  // The queued answer makes the next Load Kit pick this drumkit.xml.
  platform.openAnswers.push_back((dir / "mine" / "Kit" / "drumkit.xml").string());
  edit->loadKitItem.userClick();
  waitForTheLoad();
  // After that load, the open dialog starts in the folder holding the kit's folder.
  edit->loadKitItem.userClick();
  EXPECT_EQ(platform.openFolders.back(), (dir / "mine").string());
}

TEST_F(FindingKitsWindow, ReplaceSoundListsThePlacesByName) {
  // With no answer, the choice is cancelled, so no file dialog follows and no kit is created.
  platform.chooseAnswer = std::nullopt;
  edit->replaceSoundItem.userClick();
  ASSERT_EQ(platform.choices.size(), 1u);
  const auto& items = platform.choices[0].items;
  // One entry per place, each numbered from 1 and named by the sound now in it.
  ASSERT_EQ(items.size(), 21u);
  EXPECT_EQ(items[0], "1 Kick 1");
  EXPECT_EQ(items[8], "9 Cl. HH");
  EXPECT_TRUE(platform.openTitles.empty());  // cancelled: no file asked for
  EXPECT_FALSE(edit->kits.kit());

  if (!fs::exists(kHydrogenKits / "HardElectro1")) GTEST_SKIP() << "hydrogen-drumkits missing";
  ASSERT_TRUE(edit->kits.loadKit((kHydrogenKits / "HardElectro1").string()));
  edit->replaceSoundItem.userClick();
  EXPECT_EQ(platform.choices.back().items[0], "1 " + edit->kits.kit()->sounds[0].name);
}

TEST_F(FindingKitsWindow, PadLabelsKeepTheWholeNameInTheirTooltip) {
  if (!fs::exists(kHydrogenKits / "HardElectro1")) GTEST_SKIP() << "hydrogen-drumkits missing";
  // Its file name without the extension becomes the pad's name, which is long enough to be cut in
  // the label.
  const fs::path sample = dir / "Gamma Supersaw Stab.flac";
  fs::copy_file(kHydrogenKits / "HardElectro1" / "PowR_BD_1.flac", sample);
  ASSERT_TRUE(edit->kits.replaceSound(0, sample.string()));
  // The label is shortened, yet its caption, tooltip and accessible name keep the whole name.
  EXPECT_TRUE(edit->padLabel[0].elided);
  EXPECT_EQ(edit->padLabel[0].caption(), "Gamma Supersaw Stab");
  EXPECT_EQ(edit->padLabel[0].shownToolTip(), "Gamma Supersaw Stab");
  EXPECT_NE(edit->padButton[0].accessibleName().find("Gamma Supersaw Stab"), std::string::npos);
}

}  // namespace
}  // namespace ry::test
