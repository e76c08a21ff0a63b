// Rendering in blocks between steps: each step's tick runs once the mix has reached its frame, so
// whatever the step changes (a recall's sliders and sounds) takes effect there, as in playback.
#include "export/MixExport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "export/PlaybackTwin.h"
#include "export/SoundFileWriter.h"
#include "sound/Mixer.h"

namespace ry {

namespace {
constexpr int kBlockFrames = 4096;
// Nothing in the kit rings this long even at the lowest pitch; a bound against a voice that
// never ends.
constexpr int kMaxTailSeconds = 120;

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

MixSummary renderMix(Edit& window, const ExportChoices& choices, const MixSink& sink,
                     const ExportProgress& progress) {
  PlaybackTwin twin(window, choices.rate);
  const int steps = twin.start(choices.source, choices.loops);
  BlockRenderer out(twin.engine(), sink);
  MixSummary summary;
  auto finish = [&](bool complete) {
    summary.complete = complete;
    summary.frames = twin.engine().framesRendered();
    summary.peak = out.peak();
    return summary;
  };
  for (int k = 0; k < steps; ++k) {
    if (!out.renderTo(twin.nextStepFrame())) return finish(false);
    twin.fireStep();
    if (progress && !progress(static_cast<double>(k + 1) / steps)) return finish(false);
  }
  if (!out.renderTo(twin.endFrame())) return finish(false);
  // The tail: sounds still ringing after the last step play to their end.
  const Mixer& mixer = *twin.engine().mixer();
  const std::int64_t limit = twin.endFrame() + std::int64_t{kMaxTailSeconds} * choices.rate;
  while (mixer.anySounding() && twin.engine().framesRendered() < limit) {
    if (!out.block(256)) return finish(false);
  }
  return finish(true);
}

MixExportResult exportMix(Edit& window, const ExportChoices& choices, const std::string& path,
                          float gain, const ExportProgress& progress) {
  MixExportResult result;
  SoundFileWriter writer(path, choices.format, choices.rate);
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
      window, choices,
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
  return result;
}

double peakDbfs(float peak) {
  if (peak <= 0) return -INFINITY;
  return 20.0 * std::log10(static_cast<double>(peak));
}

}  // namespace ry
