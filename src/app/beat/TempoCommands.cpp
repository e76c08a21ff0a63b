// The step clock counts whole milliseconds a step (150..900), so a typed or tapped tempo becomes
// the nearest of those; the user is told when that differs from what was typed.
#include "app/beat/TempoCommands.h"

#include <cmath>
#include <string>

#include "app/window/Edit.h"
#include "app/window/ValueTexts.h"

namespace ry {

namespace {
const char* const kTitle = "Rytmora";

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}
}  // namespace

void TempoCommands::setStepTicks(std::int16_t stepTicks, const std::string& stepName, bool merge) {
  e_.history.record(
      stepName, [this, stepTicks] { e_.tempoSlider.setValue(500 - stepTicks); },
      merge ? "tap tempo" : "", merge);
}

void TempoCommands::typeTempo() {
  const std::optional<std::string> answer = e_.platform.askText(
      "Tempo",
      "Tempo in BPM, 33.3 to 200.\nThe step clock counts whole milliseconds a step,\nso the "
      "tempo becomes the nearest it can hold.",
      oneDecimal(bpmOfStepTicks(e_.stepTicks)));
  if (!answer) return;
  double bpm = 0;
  if (!parseDecimal(*answer, bpm) || bpm <= 0) {
    e_.platform.messageBox(
        "\"" + *answer + "\" is not a tempo: type the beats per minute, such as 128 or 97.5.",
        kTitle);
    return;
  }
  // The nearest tempo the clock holds is taken without a second question: the BPM figure and
  // its tooltip show it, and the undo step names it.
  const std::int16_t stepTicks = stepTicksNearestTo(bpm);
  setStepTicks(stepTicks,
               "Tempo " + bpmText(stepTicks) + " (" + std::to_string(stepTicks) + " ms a step)",
               false);
}

void TempoCommands::tap() {
  const Clock::time_point t = now();
  if (!taps_.empty() && t - taps_.back() > kTapGap) taps_.clear();
  taps_.push_back(t);
  while (static_cast<int>(taps_.size()) > kTapsAveraged + 1) taps_.pop_front();
  if (taps_.size() < 2) return;
  const double spanMs =
      std::chrono::duration<double, std::milli>(taps_.back() - taps_.front()).count();
  const double beatMs = spanMs / static_cast<double>(taps_.size() - 1);
  if (beatMs <= 0) return;
  // Taps in a row are one step of the undo history.
  setStepTicks(stepTicksNearestTo(60000.0 / beatMs), "Tap Tempo", true);
}

}  // namespace ry
