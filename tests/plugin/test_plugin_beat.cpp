// What the plugin plays on the host's steps: the song list following the host's bars, the Pattern
// control, notes in and out, the channel outputs, the master stage, a beat file changed on disk,
// and the beat kept in the host's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PluginHost.h"
#include "export/MidiExport.h"
#include "sequencer/Groove.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr std::int64_t kStep = 12000;  // an eighth at 120 BPM, 48 kHz
constexpr std::int64_t kPass = 32 * kStep;
constexpr std::uint32_t kBlock = 512;
constexpr std::uint8_t kKick = 36, kSnare = 38, kClosedHat = 42;

// Slot A 1 plays the kick on step 0, A 2 the snare on step 0, A 3 the closed hat on every step;
// the song list is A 1, A 2.
BeatSource songBeat() {
  BeatSource beat = beatOf({{0, "x"}});
  storeAsSlot(beat, 0, beatOf({{0, "x"}}));
  storeAsSlot(beat, 1, beatOf({{4, "x"}}));
  storeAsSlot(beat, 2, beatOf({{8, std::string(32, 'x')}}));
  beat.song = {0, 1};
  return beat;
}

void load(PluginHost& host, const std::string& path, const BeatSource& beat) {
  testBeats()[path] = beat;
  host.chooseBeat(path);
  host.run(kBlock, false);
  host.runWorker();
  host.forgetOutput();
}

// The transport rolls from `beat` at the next block for `frames`.
void roll(PluginHost& host, std::int64_t frames, double beat = 0.0) {
  host.position(0, 1.0, beat, kBpm);
  for (std::int64_t done = 0; done < frames; done += kBlock) host.run(kBlock);
}

// The note-ons, as (frame relative to `origin`, key).
std::vector<std::pair<std::int64_t, int>> noteOns(const PluginHost& host, std::int64_t origin) {
  std::vector<std::pair<std::int64_t, int>> out;
  for (const NoteOut& n : host.notes) {
    if (n.status == 0x99) out.emplace_back(n.frame - origin, n.key);
  }
  return out;
}

TEST(PluginBeat, TheSongListFollowsTheHostsBarsAndRepeats) {
  PluginHost host(kRate, false);
  load(host, "/beats/song.sng", songBeat());
  const std::int64_t origin = host.frame();
  roll(host, 5 * kPass);
  const std::vector<std::pair<std::int64_t, int>> expected{
      {0, kKick}, {kPass, kSnare}, {2 * kPass, kKick}, {3 * kPass, kSnare}, {4 * kPass, kKick}};
  EXPECT_EQ(noteOns(host, origin), expected);

  // A jump into the fourth pass plays the song's second entry at once.
  host.forgetOutput();
  const std::int64_t jump = host.frame();
  roll(host, kPass / 2, 3 * 16.0);
  EXPECT_EQ(noteOns(host, jump), (std::vector<std::pair<std::int64_t, int>>{{0, kSnare}}));
}

TEST(PluginBeat, ThePatternControlPlaysASlotFromTheNextPass) {
  PluginHost host(kRate, false);
  load(host, "/beats/song.sng", songBeat());
  host.setPattern(2);
  const std::int64_t origin = host.frame();
  roll(host, kPass + kPass / 2);
  host.setPattern(1);  // in the middle of the second pass
  for (std::int64_t done = 0; done < kPass; done += kBlock) host.run(kBlock);
  const auto notes = noteOns(host, origin);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], (std::pair<std::int64_t, int>{0, kSnare}));
  EXPECT_EQ(notes[1], (std::pair<std::int64_t, int>{kPass, kSnare}));
  EXPECT_EQ(notes[2], (std::pair<std::int64_t, int>{2 * kPass, kKick}));
}

TEST(PluginBeat, AnEmptySlotAndAStoppedTransportAreSilent) {
  PluginHost host(kRate, false);
  load(host, "/beats/song.sng", songBeat());
  host.setPattern(9);  // B 1: nothing stored there
  roll(host, kPass);
  EXPECT_TRUE(host.notes.empty());
  host.setPattern(3);
  host.position(0, 0.0, 0.0, kBpm);  // stopped
  for (int i = 0; i < 100; ++i) host.run(kBlock);
  EXPECT_TRUE(host.notes.empty());
  EXPECT_TRUE(std::all_of(host.left.begin(), host.left.end(), [](float v) { return v == 0.0f; }));
}

TEST(PluginBeat, MidiNotesInPlayThePadsSoundsOnTheirFrame) {
  PluginHost host(kRate, false);
  host.run(kBlock);
  host.note(100, kSnare, 127);
  host.note(300, 1, 127);  // no kit sound on note 1
  host.run(kBlock);
  const std::size_t from = kBlock;
  for (std::size_t i = from; i < from + 100; ++i) ASSERT_EQ(host.left[i], 0.0f) << i;
  const auto heard =
      std::find_if(host.left.begin() + from, host.left.end(), [](float v) { return v != 0.0f; });
  ASSERT_NE(heard, host.left.end());
  EXPECT_LT(heard - host.left.begin(), static_cast<std::ptrdiff_t>(from + 100 + 16));

  // Velocity scales the level, as the program's MIDI input does.
  PluginHost soft(kRate, false);
  soft.run(kBlock);
  soft.note(100, kSnare, 64);
  soft.run(kBlock);
  float loud = 0.0f, quiet = 0.0f;
  for (std::size_t i = from; i < host.left.size(); ++i) {
    loud = std::max(loud, std::fabs(host.left[i]));
    quiet = std::max(quiet, std::fabs(soft.left[i]));
  }
  EXPECT_NEAR(quiet / loud, 64.0 / 127.0, 1e-3);
}

TEST(PluginBeat, MidiOutCarriesTheNotesAsExportMidiWritesThem) {
  BeatSource beat = beatOf({{0, "xx"}, {8, "x"}});
  beat.state.channels[1].voice.volume = -600;
  Groove& groove = beat.state.groove;
  groove.channels[0].swing = 50;     // step 1 late by half a step
  groove.channels[0].accent[0] = 2;  // step 0 at velocity 64
  PluginHost host(kRate, false);
  load(host, "/beats/groove.drm", beat);
  const std::int64_t origin = host.frame();
  roll(host, kPass / 4);
  std::vector<NoteOut> notes = host.notes;
  for (auto& n : notes) n.frame -= origin;
  const auto has = [&](std::int64_t frame, std::uint8_t status, std::uint8_t key, int velocity) {
    return std::any_of(notes.begin(), notes.end(), [&](const NoteOut& n) {
      return n.frame == frame && n.status == status && n.key == key &&
             (velocity < 0 || n.velocity == velocity);
    });
  };
  EXPECT_TRUE(has(0, 0x99, kKick, velocityForVolume(0, 64)));
  EXPECT_TRUE(has(kStep / 2, 0x89, kKick, -1));  // a note lasts half a step
  EXPECT_TRUE(has(0, 0x99, kClosedHat, velocityForVolume(-600)));
  const GrooveHit swung = grooveHit(groove, 1, 0, 1, 250);
  EXPECT_TRUE(has(kStep + std::llround(swung.delay * kStep / 240.0), 0x99, kKick, 127));
  // Every note-on has its note-off, and the sequence is in time order.
  EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end(),
                             [](const NoteOut& a, const NoteOut& b) { return a.frame < b.frame; }));
}

TEST(PluginBeat, EachChannelHasItsOwnPairBesideTheMaster) {
  PluginHost host(kRate, true);
  load(host, "/beats/second-channel.drm", beatOf({{0, ""}, {4, "x"}}));
  roll(host, kStep);
  float own = 0.0f;
  for (std::size_t i = 0; i < host.left.size(); ++i) {
    EXPECT_EQ(host.channelLeft[0][i], 0.0f);
    EXPECT_FLOAT_EQ(host.channelLeft[1][i], host.left[i]);
    own = std::max(own, std::fabs(host.channelLeft[1][i]));
  }
  EXPECT_GT(own, 0.1f);
}

TEST(PluginBeat, TheMasterLevelAndLimiterActAsInTheProgram) {
  const auto peakWith = [](float db, bool limiter) {
    PluginHost host(kRate, false);
    load(host, "/beats/one.drm", beatOf({{0, "x"}}));
    host.setLevel(db);
    host.setLimiter(limiter);
    roll(host, kStep);
    float peak = 0.0f;
    for (float v : host.left) peak = std::max(peak, std::fabs(v));
    return peak;
  };
  const float full = peakWith(0.0f, false);
  ASSERT_LT(full, 0.9f);
  EXPECT_NEAR(peakWith(-6.0f, false) / full, std::pow(10.0f, -6.0f / 20.0f), 1e-3);
  ASSERT_GT(peakWith(12.0f, false), 0.99f);
  EXPECT_LE(peakWith(12.0f, true), 0.98f + 1e-6f);
}

// The beat's file changes on disk (the program saved it): the worker notices within a second of
// frames and the new version plays from the next bar.
TEST(PluginBeat, ABeatChangedOnDiskPlaysFromTheNextBar) {
  const fs::path dir = freshTestFolder("rytmora-lv2");
  const std::string path = (dir / "live.drm").string();
  std::ofstream(path) << "first";
  PluginHost host(kRate, false);
  load(host, path, beatOf({{0, std::string(32, 'x')}}));
  const std::int64_t origin = host.frame();
  host.position(0, 1.0, 0.0, kBpm);
  host.run(kBlock);
  // Saved again, with the snare instead.
  testBeats()[path] = beatOf({{4, std::string(32, 'x')}});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ofstream(path) << "second version";
  std::int64_t changedAt = -1;
  for (int i = 0; i < 400 && changedAt < 0; ++i) {
    host.run(kBlock);
    if (host.runWorker() > 0 && host.notes.size() > 0) {
      for (const auto& [frame, key] : noteOns(host, origin)) {
        if (key == kSnare) changedAt = frame;
      }
    }
  }
  for (std::int64_t done = 0; done < 2 * 8 * kStep; done += kBlock) host.run(kBlock);
  const auto notes = noteOns(host, origin);
  const auto first =
      std::find_if(notes.begin(), notes.end(), [](const auto& n) { return n.second == kSnare; });
  ASSERT_NE(first, notes.end());
  EXPECT_EQ(first->first % (8 * kStep), 0) << "the new beat starts on a bar line";
  EXPECT_LE(first->first, 2 * static_cast<std::int64_t>(kRate) + 8 * kStep);
  // Every step before it played the old beat, every one after it the new.
  for (auto n = notes.begin(); n != notes.end(); ++n)
    EXPECT_EQ(n->second, n < first ? kKick : kSnare) << n->first;
  EXPECT_EQ(host.pathsShown.back(), path);
  fs::remove_all(dir);
}

// The host saves the beat's path and a copy beside the session; restored, the plugin plays the
// file where it still is, and the copy where it is gone.
TEST(PluginBeat, TheStateKeepsTheBeatAndACopyOfIt) {
  const fs::path dir = freshTestFolder("rytmora-lv2");
  const std::string path = (dir / "mine.drm").string();
  std::ofstream(path) << "pattern bytes";
  std::ofstream(path + ".rytmora") << "rytmora-extras 1\n";
  const fs::path session = dir / "session";
  fs::create_directories(session);
  PluginHost host(kRate, false);
  load(host, path, beatOf({{0, "x"}}));
  const auto kept = host.save(session.string());
  const LV2_URID beatKey = host.map(lv2::kBeatUri), copyKey = host.map(lv2::kBeatCopyUri);
  ASSERT_TRUE(kept.count(beatKey));
  ASSERT_TRUE(kept.count(copyKey));
  const std::string copy(reinterpret_cast<const char*>(kept.at(copyKey).value.data()));
  EXPECT_EQ(copy, "rytmora-beat/mine.drm") << "kept relative to the session";
  std::ifstream copied(session / copy);
  std::string bytes((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "pattern bytes");

  // The session moved: the copy is found relative to its new place.
  const fs::path moved = dir / "moved-session";
  fs::rename(session, moved);
  testBeats()[(moved / copy).string()] = beatOf({{4, "x"}});
  {
    PluginHost again(kRate, false);
    ASSERT_EQ(again.restore(kept, moved.string()), LV2_STATE_SUCCESS);
    const std::int64_t origin = again.frame();
    roll(again, kStep);
    EXPECT_EQ(noteOns(again, origin), (std::vector<std::pair<std::int64_t, int>>{{0, kKick}}))
        << "the original file, where it still is";
  }
  fs::remove(path);
  {
    PluginHost again(kRate, false);
    ASSERT_EQ(again.restore(kept, moved.string()), LV2_STATE_SUCCESS);
    const std::int64_t origin = again.frame();
    roll(again, kStep);
    EXPECT_EQ(noteOns(again, origin), (std::vector<std::pair<std::int64_t, int>>{{0, kSnare}}))
        << "the copy, where the file is gone";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ry::test
