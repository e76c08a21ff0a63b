// Ways to set the tempo besides the slider: typing it (Edit > "Tempo...", or a double click on
// the BPM figure) and tapping it (Edit > "Tap Tempo"). Both land on the slider, so the tempo's
// own handler, the undo history and the beat follow as for a drag.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

namespace ry {

class Edit;

class TempoCommands {
 public:
  using Clock = std::chrono::steady_clock;

  // Taps further apart than this start a new count; a beat of the slowest tempo (33.3 BPM) is
  // 1.8 s.
  static constexpr std::chrono::milliseconds kTapGap{2000};
  // The tempo follows the last few taps, so a change of mind is heard within a bar or two.
  static constexpr int kTapsAveraged = 8;

  explicit TempoCommands(Edit& edit) : e_(edit) {}

  void typeTempo();
  void tap();

  // The time of a tap (tests set their own).
  std::function<Clock::time_point()> now = [] { return Clock::now(); };

 private:
  void setStepTicks(std::int16_t stepTicks, const std::string& stepName, bool merge);

  Edit& e_;
  std::deque<Clock::time_point> taps_;
};

}  // namespace ry
