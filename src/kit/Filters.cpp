// Biquad coefficients and the windowed-sinc decimator.
#include "kit/Filters.h"

#include <cmath>
#include <numbers>

namespace ry::kit {

namespace {

constexpr double kPi = std::numbers::pi;

struct Angles {
  double cosw, alpha;
};

Angles anglesFor(double hz, double q) {
  const double w = 2.0 * kPi * hz / kSynthRate;
  return {std::cos(w), std::sin(w) / (2.0 * q)};
}

// Pass band to about 9 kHz, more than 70 dB down by 11 kHz: 8-bit samples leave ~48 dB of
// range, so whatever folds back from above is buried under the quantisation noise.
constexpr int kTaps = 255;
constexpr double kCutoffHz = 10000.0;

std::vector<double> makeLowPassKernel() {
  std::vector<double> h(kTaps);
  const int mid = kTaps / 2;
  const double fc = kCutoffHz / kSynthRate;
  double sum = 0.0;
  for (int n = 0; n < kTaps; ++n) {
    const double m = n - mid;
    const double sinc = m == 0 ? 2.0 * fc : std::sin(2.0 * kPi * fc * m) / (kPi * m);
    // Blackman window: its side lobes (-74 dB) are below what 8 bits can show.
    const double x = 2.0 * kPi * n / (kTaps - 1);
    const double window = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    h[n] = sinc * window;
    sum += h[n];
  }
  for (double& v : h) v /= sum;  // unity gain at DC
  return h;
}

}  // namespace

Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}

Biquad Biquad::lowPass(double hz, double q) {
  const auto [c, a] = anglesFor(hz, q);
  return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a);
}

Biquad Biquad::highPass(double hz, double q) {
  const auto [c, a] = anglesFor(hz, q);
  return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + a, -2 * c, 1 - a);
}

Biquad Biquad::bandPass(double hz, double q) {
  const auto [c, a] = anglesFor(hz, q);
  return Biquad(a, 0, -a, 1 + a, -2 * c, 1 - a);
}

std::vector<double> decimateByFour(std::span<const double> in) {
  static const std::vector<double> h = makeLowPassKernel();
  const int mid = kTaps / 2;
  const auto size = static_cast<long>(in.size());
  std::vector<double> out(in.size() / kOversample);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const long centre = static_cast<long>(i) * kOversample;
    double acc = 0.0;
    for (int n = 0; n < kTaps; ++n) {
      const long j = centre + mid - n;
      if (j >= 0 && j < size) acc += h[n] * in[j];
    }
    out[i] = acc;
  }
  return out;
}

}  // namespace ry::kit
