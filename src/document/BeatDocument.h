// A beat file opened without the window: a pattern (.drm), a song (.sng) or a project
// (.rytmora-project), with the extras kept beside it (its kit and groove), read into what the
// engine plays. The rules are the window's when it opens the file in a fresh session: a pattern is
// stored into the first free slot and recalled from it; a song replaces the song list and the
// slots and selects Song mode; a project is a song with its extras, export choices and kit.
//
// Nothing here touches the window, a Platform or any global state but the built-in kit's samples
// (made once, thread-safe), so a plugin may open a beat on a worker thread. Faults come back as
// text in the window's own words.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/ExportChoices.h"
#include "files/BeatExtras.h"
#include "sequencer/PlayState.h"
#include "sound/KitSet.h"

namespace ry {

struct BeatDocument {
  // What the file is: a pattern, or a song (a project's beat is a song).
  BeatFileKind kind = BeatFileKind::kPattern;
  bool project = false;
  // The beat as the window stands after opening the file: stopped at step 0, the position
  // counters at zero; `beat.song` is the song list as slot numbers (-1 where an entry names none).
  // In Song mode (a song or project) Play starts at the list's first entry (sequence::rewind).
  BeatSource beat;
  // The kit the beat plays, its sounds converted to the rate asked for; null: the built-in kit.
  std::shared_ptr<const KitSet> kit;
  // A project's export choices (source, loops, format, rate; no kit, default master stage), as
  // the window remembers them for its Export dialog after Open Project. Unset for a pattern or
  // song.
  std::optional<ExportChoices> exportChoices;
  // What the window says while it opens the file but does not stop it (extras or groove damaged
  // and left out, a kit that could not be loaded so the built-in kit plays, what a kit left out),
  // one message each, in the order the window shows them.
  std::vector<std::string> notes;
  // Every file the beat was read from: the beat file, the extras beside it (when there), the kit
  // file and each sample the kit took. A caller that reloads on change watches these.
  std::vector<std::string> sources;
};

struct DocumentOpen {
  std::optional<BeatDocument> document;  // unset when the file was refused
  std::string error;                     // then: the window's message, headline and detail lines
};

struct DocumentOptions {
  // The rate the kit's sounds are converted to (the mixer's or the file's to be written).
  int sampleRate = 48000;
  // A user kit to play instead of the beat's own ("" keeps the beat's): a folder, a kit file or
  // an .sfz file, as Load Kit takes. A kit that cannot be loaded refuses the whole open.
  std::string kitOverride;
};

// Reads `path` (the kind chosen by its extension, as the command line does: .drm, .sng or
// .rytmora-project, case-insensitive) and everything beside it.
DocumentOpen openBeatDocument(const std::string& path, const DocumentOptions& options = {});

}  // namespace ry
