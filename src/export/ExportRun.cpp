// Pressing Play on a copy of the beat.
#include "export/ExportRun.h"

#include <algorithm>
#include <utility>

#include "sequencer/StepSequence.h"

namespace ry {

ExportRun planExport(BeatSource beat, ExportSource source, int loops) {
  ExportRun run;
  const bool song = source == ExportSource::kSong && !beat.song.empty();
  beat.state.songMode = song;
  // Play: in Song mode it selects and recalls the first entry.
  sequence::rewind(beat.state, beat.song);
  beat.state.tickCount = std::max(0, beat.state.stepTicks - 1);
  if (song) {
    const auto entries = static_cast<std::int64_t>(beat.song.size());
    run.songModeUntil = kSteps * (entries - 1);
    run.steps = kSteps * entries;
  } else {
    run.steps = kSteps * std::max(1, source == ExportSource::kSong ? 1 : loops);
  }
  run.beat = std::move(beat);
  return run;
}

}  // namespace ry
