// Loading a user kit: the kit file is found and read (our own kit folder, a Hydrogen drumkit
// folder or its drumkit.xml, or an SFZ file), every sample it names is checked to lie inside the
// kit's folder (an SFZ's may lie wherever it points, as libraries keep their samples beside the
// .sfz's folder), read, decoded and converted to the mixer's rate. Nothing is shared with the
// caller until the whole kit is ready, so a failure or a cancel leaves the kit in use untouched.
// Runs on any thread; the progress and cancel flags may be watched from another.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/KitFolderSave.h"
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

// `path`: a folder (holding rytmora-kit.txt or drumkit.xml), one of those files, an .sfz file, a
// Hydrogen .h2drumkit archive, or a project file (the kit inside it).
KitLoadResult loadKit(const std::string& path, int mixerRate, KitLoadProgress* progress = nullptr);

// A kit's file held elsewhere than in a folder (a project's "kit/" entries): a plain file name,
// its size, and how to read its bytes, which is done only for the files the kit names.
struct KitFileEntry {
  std::string name;
  std::uint64_t size = 0;
  std::function<bool(std::string& bytes, std::string& error)> read;
};

// A kit from such files: `entries` must hold rytmora-kit.txt (else a Hydrogen drumkit.xml,
// as a .h2drumkit archive holds), and each sample it names, a
// plain name among them, passes the same checks as on disk. `where` names the kit's folder in
// messages and in each sound's source (a project's path + "/kit"). Each sample keeps its file's
// bytes, so the kit can be saved again; a file the kit does not name is never read.
KitLoadResult loadKitFromEntries(std::span<const KitFileEntry> entries, const std::string& where,
                                 int mixerRate, KitLoadProgress* progress = nullptr);

// The kit in use (null: the built-in kit) with place `place` (0..20) taken from `file`.
KitLoadResult replaceKitSound(const std::shared_ptr<const KitSet>& kit, int place,
                              const std::string& file, int mixerRate);

// What the user is told of a beat's kit loaded with notes: each note a sentence of its own.
std::string kitNotesMessage(const std::vector<std::string>& notes);
// What the user is told when a kit loaded with notes (what it left out).
std::string kitLoadedMessage(const std::string& name, const std::vector<std::string>& notes);
// What the user is told when the kit of the beat at `beatPath` could not be loaded.
std::string kitFallbackMessage(const std::string& beatPath, const std::string& why);

// The built-in kit as a KitSet, for a kit that changes one of its places.
std::shared_ptr<const KitSet> builtInKitSet();

// `path` (relative, as a kit file writes it) inside `folder`: no absolute path, no "..", and
// after symbolic links are followed still inside the folder and a regular file. The resolved
// path, or "" with the fault in `error`; `missing`, when given, tells a file that is not there
// from one the kit may not name.
std::string resolveInsideFolder(const std::string& folder, const std::string& path,
                                std::string& error, bool* missing = nullptr);

}  // namespace ry
