// A beat ready to play in the plugin: the engine's plain beat, its kit, which kit sound each MIDI
// note plays, and what the worker needs to notice a change on disk and to keep a copy in the
// host's saved state. Made and freed on the worker thread; the audio thread only reads it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sequencer/PlayState.h"
#include "sound/KitSet.h"

namespace ry::lv2 {

// When a file was last changed, as the worker compares it.
struct FileStamp {
  bool exists = false;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path);

struct LoadedBeat {
  BeatSource beat;
  std::shared_ptr<const KitSet> kit;  // null: the built-in kit
  std::string kitFolder;              // the kit given instead of the beat's own ("" none)
  std::string path;                   // the beat file as chosen
  // Every file read (the beat, its extras, the kit's files) and how each stood when read.
  std::vector<std::pair<std::string, FileStamp>> sources;
  // The kit sound each MIDI note plays (-1: none), by the General MIDI drum map.
  std::array<std::int8_t, 128> noteKit{};

  // Any file read has changed since (or gone, or come).
  bool changedOnDisk() const;
};

// Opens a beat file with what goes beside it; `kitFolder` ("" none) plays instead of the beat's
// own kit. Null with the fault in `error`.
using BeatLoader = std::unique_ptr<LoadedBeat> (*)(const std::string& path,
                                                   const std::string& kitFolder, int rate,
                                                   std::string& error);

// The loader of real files (the program's own readers, no window).
std::unique_ptr<LoadedBeat> loadBeatFile(const std::string& path, const std::string& kitFolder,
                                         int rate, std::string& error);

// The General MIDI drum map of Export MIDI, as the program's MIDI input plays it: of several kit
// sounds on one note, the one a pad holds (the first sixteen) plays, else the first.
std::array<std::int8_t, 128> drumNoteMap();

}  // namespace ry::lv2
