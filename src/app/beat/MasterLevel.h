// Edit > "Master Level..." and "Limiter": the master stage of the output, for playback and for
// Export Mix alike, kept in the per-user settings; and the output meter, which shows the peak of
// the output while the clock runs and turns red when it clipped.
#pragma once

#include <memory>
#include <string>

#include "sound/MasterOutput.h"

namespace ry {

class Edit;

class MasterLevel {
 public:
  // The meter's pace, and how long it shows a clip after it happened.
  static constexpr int kMeterMs = 100;
  // A peak stays on the meter this long before it falls to what sounds now, so it can be read.
  static constexpr int kPeakHoldMs = 1500;
  static constexpr int kClipHoldMs = 2000;

  explicit MasterLevel(Edit& edit) : e_(edit) {}

  // Reads the settings and hands them to the mixer.
  void load();
  const MasterOutput& output() const { return output_; }
  void setLevel(double db);
  void setLimiter(bool on);

  void askLevel();
  void toggleLimiter() { setLimiter(!output_.limiter); }

  // Play was pressed: the meter shows and follows the output until the clock stops.
  void startMeter();
  // One look at the output's peak since the last.
  void updateMeter();

  // The meter's text for a peak (a sample magnitude, 1 = full scale).
  static std::string meterText(float peak);

 private:
  void apply();
  void save();
  void scheduleMeter();

  Edit& e_;
  MasterOutput output_;
  bool metering_ = false;
  float heldPeak_ = 0.0f;
  int heldMs_ = 0;
  int clipShownMs_ = 0;
  // Delayed meter updates do nothing once this object is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ry
