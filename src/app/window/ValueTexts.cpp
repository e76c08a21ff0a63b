// Numbers shown with as few digits as say them exactly: trailing zeros after the point go.
#include "app/window/ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ry {

namespace {

constexpr int kMinStepTicks = 150;
constexpr int kMaxStepTicks = 900;
// The pitch shift is measured from this rate: a pitch of 22050 Hz is 0 semitones.
constexpr double kKitRate = 22050.0;

std::string trimmed(double value, int decimals) {
  char text[64];
  // Example: 12.5 with 2 decimals prints "12.50" and trims to "12.5"; 3.00 loses its point as well
  // and becomes "3".
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value such as -0.001 prints as "-0.00" and trims to "-0", which is shown as
  // "0".
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

std::string volumeText(int value) {
  return trimmed(value / 100.0, 2) + " dB";
}

std::string panText(int value) {
  if (value == 0) return "centre";
  return (value < 0 ? "L " : "R ") + trimmed(std::abs(value) / 100.0, 2) + "%";
}

std::string pitchText(int value) {
  const double hz = 3.0 * value;
  // Example: value 7500 is 22500 Hz, and 12 log2(22500 / 22050) ≈ 0.35, shown as "+0.35
  // semitones".
  const double semitones = 12.0 * std::log2(hz / kKitRate);
  std::string shift = trimmed(semitones, 2);
  if (shift != "0" && semitones > 0) shift = "+" + shift;
  return std::to_string(3 * value) + " Hz, " + shift + " semitones";
}

double bpmOfStepTicks(int stepTicks) {
  // A step is half a beat: 250 ms gives 60000 / 250 / 2 = 120 BPM.
  return 60000.0 / stepTicks / 2.0;
}

std::string bpmText(int stepTicks) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f BPM", bpmOfStepTicks(stepTicks));
  return text;
}

std::int16_t stepTicksNearestTo(double bpm) {
  // Zero, negative and NaN tempos all fail bpm > 0 and get the slowest step, 900 ms.
  if (!(bpm > 0)) return kMaxStepTicks;
  // Nearest in tempo, not in ms: of the two whole lengths around the wish, the one whose BPM
  // lies closer.
  const double exact = 30000.0 / bpm;
  const int shorter = std::clamp(static_cast<int>(std::floor(exact)), kMinStepTicks, kMaxStepTicks);
  const int longer = std::clamp(shorter + 1, kMinStepTicks, kMaxStepTicks);
  const bool longerIsNearer =
      std::fabs(bpmOfStepTicks(longer) - bpm) < std::fabs(bpmOfStepTicks(shorter) - bpm);
  // Example: 128 BPM is exactly 234.375 ms; 234 ms gives 128.21 BPM and 235 ms gives 127.66, so
  // 234 wins. A wish of 200 BPM or faster gives 150 ms.
  const int ticks = exact <= kMinStepTicks ? kMinStepTicks : longerIsNearer ? longer : shorter;
  return static_cast<std::int16_t>(ticks);
}

bool parseDecimal(const std::string& text, double& value) {
  // By hand, not strtod: the desktop's locale may read the point differently.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const auto last = text.find_last_not_of(" \t");
  std::size_t i = first;
  double sign = 1.0;
  if (text[i] == '+' || text[i] == '-') sign = text[i++] == '-' ? -1.0 : 1.0;
  double whole = 0.0, scale = 1.0;
  bool digits = false, point = false;
  for (; i <= last; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        scale /= 10.0;
        whole += (c - '0') * scale;
      } else {
        whole = whole * 10.0 + (c - '0');
      }
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A sign or point alone, as in "+" or ".", has no digit and fails; value is written only on
  // success.
  if (!digits) return false;
  value = sign * whole;
  return true;
}

}  // namespace ry
