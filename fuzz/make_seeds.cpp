// Writes a few small valid pattern and song files into <dir>/pattern_file and
// <dir>/song_file, the starting corpus of the fuzz targets of the same names.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "files/PatternFile.h"
#include "files/SongFile.h"

using namespace ry;

namespace {

// Writes the bytes over any existing file; if the stream has failed by the end, it prints the path
// and exits with status 1, so main never goes on after a seed that was not written.
void save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
}

// With withStrings false, only the pad map is filled, each entry mapped to its own index; with it
// true, the paths and every channel's record, volume, pan and pitch are set as well.
PatternFileData pattern(bool withStrings) {
  PatternFileData p;
  for (int e = 0; e < kPadMapEntries; ++e) p.padMap[e] = static_cast<std::int16_t>(e);
  if (!withStrings) return p;
  p.wavesPath = "C:\\D\\waves\\";
  for (int i = 0; i < kChannels; ++i) {
    Channel& c = p.channels[i].record;
    c.soundPath = "C:\\D\\waves\\Snare " + std::to_string(i) + ".wav";
    c.wavesPath = "C:\\D\\waves\\";
    c.active = kTrue;
    c.soundIndex = static_cast<std::int16_t>(i + 1);
    // Channel i sets every fourth step, starting at step i % 4, each at x 2850 + 150 * s; channel
    // 5, for example, sets step 1 at x 3000, then step 5 at x 3600.
    for (int s = i % 4; s < kSteps; s += 4) {
      c.stepOn[s] = 1;
      c.stepX[s] = static_cast<std::int16_t>(2850 + 150 * s);
    }
    // Each channel gets its own values; channel 3 gets volume -900, pan -1000 and pitch 7800.
    p.channels[i].volume = -300 * i;
    p.channels[i].pan = 1000 * i - 4000;
    p.channels[i].pitch = 7500 + 100 * i;
  }
  return p;
}

// Stores storedSlots patterns at every fifth slot index (0, 5, 10, ...), each with a matching song
// list entry; song(0) leaves every slot and the list empty.
SongFileData song(int storedSlots) {
  SongFileData s;
  for (int slot = 0; slot < storedSlots; ++slot) {
    PatternSlot& ps = s.slots[slot * 5];
    ps.stored = kTrue;
    ps.tempoSlider = 250;
    ps.pitch.fill(7500);
    ps.soundIndex = {0, 1, 2, 3, 4, 5, -1, 20};
    // The index runs over all channels' steps as one flat range, setting every ninth one.
    for (int i = 0; i < kSteps * kChannels; i += 9) ps.stepOn[i] = 1;
    ps.sourceFile = "beat.drm";
    ps.name = "A " + std::to_string(slot * 5 + 1);
    // Pads the slot index to three digits for indices up to 99: 0 gives "000", 5 gives "005", 10
    // gives "010", so slot 5's entry reads "005", a tab, "Pattern: ", a tab, "A 6".
    const std::string number = (slot * 5 < 10 ? "00" : "0") + std::to_string(slot * 5);
    s.entries.push_back(number + "\tPattern: \t" + ps.name);
  }
  return s;
}

}  // namespace

// Takes exactly one argument, the corpus folder, and returns 2 on wrong usage; it writes two
// pattern seeds and two song seeds.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds <dir>\n";
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::filesystem::create_directories(dir / "pattern_file");
  std::filesystem::create_directories(dir / "song_file");
  save(dir / "pattern_file" / "plain.drm", encodePatternFile(pattern(false)));
  save(dir / "pattern_file" / "full.drm", encodePatternFile(pattern(true)));
  save(dir / "song_file" / "empty.sng", encodeSongFile(song(0)));
  save(dir / "song_file" / "two-slots.sng", encodeSongFile(song(2)));
  return 0;
}
