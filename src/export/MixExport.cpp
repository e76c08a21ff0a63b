// Rendering in blocks from step to step: the step player inside the mixer runs each step's tick on
// its frame, so whatever the step changes (a recall's sliders and sounds) takes effect there, as in
// playback.
#include "export/MixExport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "export/ExportRun.h"
#include "export/SoundFileWriter.h"
#include "sequencer/StepSequence.h"
#include "sound/AudioEngine.h"
#include "sound/Mixer.h"
#include "sound/StepPlayer.h"

namespace ry {

namespace {
constexpr int kBlockFrames = 4096;
// Nothing in the kit rings this long even at the lowest pitch; a bound against a voice that
// never ends.
constexpr int kMaxTailSeconds = 120;
// The latest a groove places a step's sound after its tick: swing by two of the longest steps
// (0.9 s) at most, humanize by a fraction of a second.
constexpr int kMaxGrooveDelaySeconds = 2;

class BlockRenderer {
 public:
  BlockRenderer(AudioEngine& engine, const MixSink& sink)
      : engine_(engine), sink_(sink), buffer_(2 * kBlockFrames) {}

  // Renders up to (not including) frame `end`.
  bool renderTo(std::int64_t end) {
    while (engine_.framesRendered() < end) {
      const auto n =
          static_cast<int>(std::min<std::int64_t>(kBlockFrames, end - engine_.framesRendered()));
      if (!block(n)) return false;
    }
    return true;
  }

  bool block(int n) {
    engine_.renderOffline(buffer_.data(), n);
    for (int i = 0; i < 2 * n; ++i) peak_ = std::max(peak_, std::fabs(buffer_[i]));
    return sink_(buffer_.data(), n);
  }

  float peak() const { return peak_; }

 private:
  AudioEngine& engine_;
  const MixSink& sink_;
  std::vector<float> buffer_;
  float peak_ = 0;
};
}  // namespace

MixSummary renderMix(const BeatSource& beat, const ExportChoices& choices, const MixSink& sink,
                     const ExportProgress& progress) {
  const ExportRun run = planExport(beat, choices.source, choices.loops);
  const auto engine = AudioEngine::offline(choices.rate);
  Mixer& mixer = *engine->mixer();
  mixer.keepFullRange(true);
  mixer.setMaster(choices.master);
  if (choices.kit) mixer.setKit(choices.kit);
  StepPlayer& player = mixer.stepPlayer();
  player.limitRun(run.steps, run.songModeUntil);
  // Play with the first tick on frame 0: it fires step 0.
  auto start = std::make_unique<PlaySnapshot>();
  start->kind = PlaySnapshot::Kind::kStart;
  start->run = 1;
  start->tickZero = AudioClock::time_point{} - std::chrono::milliseconds(1);
  start->state = run.beat.state;
  start->song = run.beat.song;
  engine->publishBeat(std::move(start));

  BlockRenderer out(*engine, sink);
  MixSummary summary;
  auto finish = [&](bool complete) {
    summary.complete = complete;
    summary.frames = engine->framesRendered();
    summary.peak = out.peak();
    return summary;
  };
  if (!out.renderTo(1)) return finish(false);
  while (player.stepsFired() < run.steps) {
    if (!out.renderTo(player.nextStepFrame() + 1)) return finish(false);
    if (progress && !progress(static_cast<double>(player.stepsFired()) / run.steps))
      return finish(false);
  }
  // The end of the last step, then the tail: sounds still ringing play to their end.
  if (!out.renderTo(player.nextStepFrame())) return finish(false);
  const std::int64_t limit = player.nextStepFrame() + std::int64_t{kMaxTailSeconds} * choices.rate;
  while (mixer.anySounding() && engine->framesRendered() < limit) {
    if (!out.block(256)) return finish(false);
  }
  return finish(true);
}

std::int64_t mixFramesAtMost(const BeatSource& beat, const ExportChoices& choices) {
  const ExportRun run = planExport(beat, choices.source, choices.loops);
  PlayState state = run.beat.state;
  const SongSlots song(run.beat.song);
  std::int64_t ticks = 0;
  for (std::int64_t k = 0; k < run.steps; ++k) {
    if (run.songModeUntil >= 0 && k >= run.songModeUntil) state.songMode = false;
    const std::int32_t counting = sequence::countingTicksAhead(state);
    sequence::count(state, counting);
    sequence::tick(state, song);
    ticks += counting + 1;
  }
  // The last step's own length, then the tail, and a block of rounding.
  ticks += sequence::countingTicksAhead(state) + 1;
  const std::int64_t rate = choices.rate;
  bool grooved = !run.beat.state.groove.plain();
  for (const PlaySlot& slot : run.beat.state.slotBank) grooved = grooved || !slot.groove.plain();
  return (ticks * rate + 999) / 1000 + (kMaxTailSeconds + 1) * rate +
         (grooved ? kMaxGrooveDelaySeconds * rate : 0);
}

MixExportResult exportMix(const BeatSource& beat, const ExportChoices& choices,
                          const std::string& path, float gain, const ExportProgress& progress,
                          const SoundFileLimits& limits) {
  MixExportResult result;
  SoundFileWriter writer(path, choices.format, choices.rate, mixFramesAtMost(beat, choices),
                         limits);
  if (!writer.ok()) {
    result.error = writer.error();
    return result;
  }
  bool cancelled = false;
  const ExportProgress watch = [&](double done) {
    if (progress && !progress(done)) cancelled = true;
    return !cancelled;
  };
  result.mix = renderMix(
      beat, choices,
      [&](const float* stereo, int frames) { return writer.write(stereo, frames, gain); }, watch);
  if (cancelled) {
    result.cancelled = true;
    return result;
  }
  if (!result.mix.complete || !writer.commit()) {
    result.error = writer.error().empty() ? "the mix could not be written" : writer.error();
    return result;
  }
  result.written = true;
  result.note = writer.note();
  return result;
}

double peakDbfs(float peak) {
  if (peak <= 0) return -INFINITY;
  return 20.0 * std::log10(static_cast<double>(peak));
}

}  // namespace ry
