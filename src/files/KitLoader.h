// Loading a user kit: the kit file is found and read (our own kit folder, a Hydrogen drumkit
// folder or its drumkit.xml, or an SFZ file), every sample it names is checked to lie inside the
// kit's folder, read, decoded and converted to the mixer's rate. Nothing is shared with the
// caller until the whole kit is ready, so a failure or a cancel leaves the kit in use untouched.
// Runs on any thread; the progress and cancel flags may be watched from another.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/KitPlan.h"
#include "sound/KitSet.h"

namespace ry {

// A sample file over this is refused before it is read (with the 30 s limit on the decoded
// sound): a drum hit of 30 s in 8 channels of 32-bit float at 96 kHz is 92 MB, so 128 MiB
// leaves every real sample room and bounds what a hostile kit makes the program read.
inline constexpr std::uint64_t kMaxSampleFileBytes = std::uint64_t{128} << 20;

struct KitLoadProgress {
  std::atomic<int> done{0};   // samples read
  std::atomic<int> total{0};  // samples to read
  std::atomic<bool> cancel{false};
};

struct KitLoadResult {
  std::shared_ptr<const KitSet> kit;  // null on failure or cancel
  bool cancelled = false;
  std::string error;               // one sentence naming the file and the fault
  std::vector<std::string> notes;  // what was left out, for the user to know
};

// `path`: a folder (holding rytmora-kit.txt or drumkit.xml), one of those files, or an .sfz file.
KitLoadResult loadKit(const std::string& path, int mixerRate, KitLoadProgress* progress = nullptr);

// The kit in use (null: the built-in kit) with place `place` (0..20) taken from `file`.
KitLoadResult replaceKitSound(const std::shared_ptr<const KitSet>& kit, int place,
                              const std::string& file, int mixerRate);

// The built-in kit as a KitSet, for a kit that changes one of its places.
std::shared_ptr<const KitSet> builtInKitSet();

// `path` (relative, as a kit file writes it) inside `folder`: no absolute path, no "..", and
// after symbolic links are followed still inside the folder and a regular file. The resolved
// path, or "" with the fault in `error`.
std::string resolveInsideFolder(const std::string& folder, const std::string& path,
                                std::string& error);

// Writes the kit into `folder` (made if missing; it must be empty or hold an earlier kit file):
// each place's sample copied beside a rytmora-kit.txt naming them. The built-in kit's places are
// written as the WAV files they are stored as.
bool saveKitFolder(const KitSet& kit, const std::string& folder, std::string& error);

}  // namespace ry
