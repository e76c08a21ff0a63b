// The plugin with real beat files, read by the beat document as the window opens them: a song
// plays, pass by pass on the host's bars, the notes Export MIDI writes for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "../PluginHost.h"
#include "document/BeatDocument.h"
#include "export/MidiExport.h"
#include "files/SongFile.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

constexpr double kRate = 48000.0;
constexpr std::int64_t kStep = 12000;  // an eighth at 120 BPM
constexpr std::uint32_t kBlock = 1024;

// Builds a stored slot from (channel, kit, every, volume) rows. Each row checks its channel and
// turns on every `every`-th step from step 0, so an `every` of 4 sets steps 0, 4, 8 and so on.
// Pitch and tempo slider are set on all channels, checked or not.
PatternSlot slotWith(
    std::vector<std::tuple<int, int, int, int>> rows) {  // channel, kit, every, volume
  PatternSlot slot;
  slot.stored = kTrue;
  slot.tempoSlider = 250;
  for (int c = 0; c < kChannels; ++c) slot.pitch[c] = 7350;
  for (const auto& [c, kit, every, volume] : rows) {
    slot.checked[c] = 1;
    slot.soundIndex[c] = static_cast<std::int16_t>(kit);
    slot.volume[c] = volume;
    // Steps are laid out step by step, with one cell per channel in each, so step s of channel c
    // sits at s * kChannels + c.
    for (int s = 0; s < kSteps; s += every) slot.stepOn[s * kChannels + c] = 1;
  }
  return slot;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(PluginFiles, ASongFilePlaysTheNotesExportMidiWrites) {
  const fs::path dir = freshTestFolder("rytmora-lv2-files");
  SongFileData song;
  song.entries = {"000 verse", "001 chorus", "000 verse"};
  song.slots[0] = slotWith({{0, 0, 4, 0}, {1, 8, 2, -600}});
  song.slots[1] = slotWith({{0, 4, 8, 0}, {2, 13, 16, -300}});
  const fs::path path = dir / "song.sng";
  write(path, encodeSongFile(song));

  const DocumentOpen opened = openBeatDocument(path.string(), {static_cast<int>(kRate), ""});
  ASSERT_TRUE(opened.document) << opened.error;
  ExportChoices choices;
  choices.source = ExportSource::kSong;
  const MidiSong midi = collectMidi(opened.document->beat, choices);
  std::vector<std::tuple<std::int64_t, int, int>> expected;
  for (const MidiNote& n : midi.notes)
    expected.emplace_back(n.tick * kStep / kMidiTicksPerStep, n.note, n.velocity);
  ASSERT_FALSE(expected.empty());

  // The first run hands the chosen path to the worker, and runWorker loads it through
  // lv2::loadBeatFile. forgetOutput then drops anything emitted so far, so only the transport's
  // notes are compared.
  PluginHost host(kRate, false, &lv2::loadBeatFile);
  host.chooseBeat(path.string());
  host.run(kBlock, false);
  host.runWorker();
  host.forgetOutput();
  const std::int64_t origin = host.frame();
  host.position(0, 1.0, 0.0, 120.0);
  // Three passes, one per song entry. The loop runs in whole blocks and can overrun the last pass,
  // hence the frame filter below.
  for (std::int64_t done = 0; done < 3 * kSteps * kStep; done += kBlock) host.run(kBlock);
  std::vector<std::tuple<std::int64_t, int, int>> played;
  for (const NoteOut& n : host.notes) {
    // 0x99 is a note-on on MIDI channel 10; note-offs are left out.
    if (n.status == 0x99 && n.frame - origin < 3 * kSteps * kStep)
      played.emplace_back(n.frame - origin, n.key, n.velocity);
  }
  // Sorting by frame, then note and velocity, makes the comparison ignore the order of notes that
  // share a frame.
  std::sort(expected.begin(), expected.end());
  std::sort(played.begin(), played.end());
  EXPECT_EQ(played, expected);
  EXPECT_EQ(host.pathsShown.back(), path.string());
  fs::remove_all(dir);
}

TEST(PluginFiles, AFileThatCannotBeOpenedLeavesTheBeatPlaying) {
  const fs::path dir = freshTestFolder("rytmora-lv2-files");
  const fs::path bad = dir / "broken.sng";
  // An empty file, which the loader is expected to reject.
  std::ofstream(bad) << "";
  PluginHost host(kRate, false, &lv2::loadBeatFile);
  host.chooseBeat(bad.string());
  host.run(kBlock, false);
  host.runWorker();
  host.run(kBlock);
  // A failed load shows no path.
  EXPECT_TRUE(host.pathsShown.empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ry::test
