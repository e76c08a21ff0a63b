// Oscillators of the kit synthesiser: a sine whose frequency may glide, and a square wave with
// band-limited edges (PolyBLEP) for the metallic banks.
#pragma once

#include <cmath>
#include <numbers>

#include "kit/Filters.h"

namespace ry::kit {

// A sine whose frequency can change every sample without a phase jump.
class SineOsc {
 public:
  explicit SineOsc(double phase = 0.0) : phase_(phase) {}

  double next(double hz) {
    const double y = std::sin(2.0 * std::numbers::pi * phase_);
    phase_ += hz / kSynthRate;
    phase_ -= std::floor(phase_);
    return y;
  }

 private:
  double phase_;
};

// A ±1 square wave; the PolyBLEP correction rounds each edge over two samples, which removes
// most of the aliasing a naive square would fold into the hi-hat band.
class SquareOsc {
 public:
  SquareOsc(double hz, double phase) : step_(hz / kSynthRate), phase_(phase) {}

  double next() {
    double y = phase_ < 0.5 ? 1.0 : -1.0;
    y += blep(phase_);
    double falling = phase_ + 0.5;
    falling -= std::floor(falling);
    y -= blep(falling);
    phase_ += step_;
    phase_ -= std::floor(phase_);
    return y;
  }

 private:
  double blep(double t) const {
    if (t < step_) {
      t /= step_;
      return t + t - t * t - 1.0;
    }
    if (t > 1.0 - step_) {
      t = (t - 1.0) / step_;
      return t * t + t + t + 1.0;
    }
    return 0.0;
  }

  double step_;
  double phase_;
};

}  // namespace ry::kit
