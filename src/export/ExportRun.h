// Where an export starts: the beat as Play would start it in the mode asked for, and how many
// steps it plays. Export Mix and Export MIDI both play from it with the step clock's own ticks
// (StepSequence), so the mix, the MIDI file and playback follow one set of rules.
#pragma once

#include <cstdint>

#include "export/ExportChoices.h"
#include "sequencer/PlayState.h"

namespace ry {

struct ExportRun {
  BeatSource beat;  // after Play: at step 0, the first tick fires it
  std::int64_t steps = 0;
  // The step from which song mode is off, so the song's last pass does not stop the clock and cut
  // what still rings (an export keeps it); -1 in pattern mode.
  std::int64_t songModeUntil = -1;
};

// The pattern `loops` times, or the song list once through; a song with an empty list plays the
// pattern once, as Song mode does.
ExportRun planExport(BeatSource beat, ExportSource source, int loops);

}  // namespace ry
