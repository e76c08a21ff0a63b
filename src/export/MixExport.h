// The mix of the pattern or the song as playback makes it, rendered offline by the same step
// player and written to a sound file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "export/ExportChoices.h"
#include "export/SoundFileWriter.h"
#include "sequencer/PlayState.h"

namespace ry {

// Takes the part done (0..1); returns false to cancel.
using ExportProgress = std::function<bool(double done)>;
// Takes interleaved stereo frames; returns false to stop.
using MixSink = std::function<bool(const float* stereo, int frames)>;

struct MixSummary {
  bool complete = false;    // every frame went to the sink
  std::int64_t frames = 0;  // frames rendered
  float peak = 0;           // the largest sample, before any gain; above 1 is beyond full scale
};

// Plays the beat's pattern (choices.loops times) or song list (once) through the step player on an
// offline engine at choices.rate, every step on its exact frame as in playback, and passes the mix
// to `sink`, sounds still ringing after the last step included.
MixSummary renderMix(const BeatSource& beat, const ExportChoices& choices, const MixSink& sink,
                     const ExportProgress& progress = {});

struct MixExportResult {
  bool written = false;
  bool cancelled = false;
  std::string error;  // why it was not written, unless cancelled
  std::string note;   // what the user should know about the file written ("" or why it is RF64)
  MixSummary mix;
};

// The most frames renderMix can give for these choices: the steps as the player counts them and
// the longest tail it lets ring.
std::int64_t mixFramesAtMost(const BeatSource& beat, const ExportChoices& choices);

// renderMix into a file of choices.format, each sample times `gain`. On cancel or failure no file
// is left behind and an existing file at `path` is kept as it was. A WAV too long for its sizes
// is written as RF64 (and `note` says so); a FLAC too long for its header is refused before
// anything is rendered.
MixExportResult exportMix(const BeatSource& beat, const ExportChoices& choices,
                          const std::string& path, float gain = 1.0f,
                          const ExportProgress& progress = {}, const SoundFileLimits& limits = {});

// The peak of a mix in dB relative to full scale.
double peakDbfs(float peak);

// The peak a normalised mix is scaled to, just below full scale so that 16-bit dither cannot
// reach it.
inline constexpr double kNormalisedPeakDb = -0.1;

}  // namespace ry
