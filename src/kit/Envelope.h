// Envelope helpers shared by the instrument models.
#pragma once

#include <cmath>

#include "kit/Filters.h"

namespace ry::kit {

inline double secondsAt(int i) {
  return i / kSynthRate;
}

// exp(-t / tau) with tau in milliseconds.
inline double decay(double seconds, double tauMs) {
  return std::exp(-seconds * 1000.0 / tauMs);
}

// A linear rise over the first `ms` milliseconds: starts every sound from silence without a
// click while keeping the attack sharp.
inline double attack(double seconds, double ms) {
  const double x = seconds * 1000.0 / ms;
  return x >= 1.0 ? 1.0 : x;
}

}  // namespace ry::kit
