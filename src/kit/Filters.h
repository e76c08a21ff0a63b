// Filters of the kit synthesiser: second-order sections for shaping noise and tones, and the
// anti-alias low-pass that brings the oversampled signal down to the stored rate.
#pragma once

#include <span>
#include <vector>

namespace ry::kit {

// Sounds are synthesised at kOversample times the stored 22050 Hz so that square waves and
// noise do not alias; decimateByFour brings them down.
inline constexpr int kStoredRate = 22050;
inline constexpr int kOversample = 4;
inline constexpr double kSynthRate = double{kStoredRate} * kOversample;

// A biquad section (transposed direct form II) with the usual audio-cookbook responses.
class Biquad {
 public:
  static Biquad lowPass(double hz, double q = 0.7071);
  static Biquad highPass(double hz, double q = 0.7071);
  // Band-pass with 0 dB gain at the centre.
  static Biquad bandPass(double hz, double q);

  double process(double x) {
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }

 private:
  Biquad(double b0, double b1, double b2, double a0, double a1, double a2);

  double b0_, b1_, b2_, a1_, a2_;
  double z1_ = 0.0, z2_ = 0.0;
};

// Low-pass filters `in` (sampled at kSynthRate) below the stored rate's Nyquist frequency and
// keeps every fourth sample; the filter's delay is compensated, so output sample i lines up
// with input sample 4i. Returns in.size() / 4 samples.
std::vector<double> decimateByFour(std::span<const double> in);

}  // namespace ry::kit
