// The master stage at the end of the mix: one level for the whole output and an optional limiter
// that keeps peaks under full scale. At its defaults (0 dB, no limiter) it leaves every sample as
// it was.
#pragma once

#include <cmath>

namespace ry {

struct MasterOutput {
  static constexpr double kMinDb = -40.0;
  static constexpr double kMaxDb = 12.0;
  // The limiter's ceiling, a little under full scale so that a later conversion cannot clip.
  static constexpr float kCeiling = 0.98f;
  // How fast the limiter lets go once a peak has passed.
  static constexpr double kReleaseSeconds = 0.08;

  double levelDb = 0.0;
  bool limiter = false;

  float gain() const {
    return levelDb == 0.0 ? 1.0f : static_cast<float>(std::pow(10.0, levelDb / 20.0));
  }
  bool operator==(const MasterOutput&) const = default;
};

}  // namespace ry
