// The progress line's rewriting.
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cmath>

namespace ry {

void ProgressLine::begin(const std::string& text) {
  text_ = text;
  // -1 matches no percent, so the next update always writes the line.
  shownPercent_ = -1;
}

void ProgressLine::update(double fraction) {
  if (!out_) return;
  // Flooring shows 0.999 as 99, so 100% appears only once the fraction reaches 1.
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  *out_ << '\r' << text_ << ' ' << percent << '%' << std::flush;
}

void ProgressLine::end() {
  // Only a line that was written gets ended, so a begin with no update prints nothing.
  if (out_ && shownPercent_ >= 0) *out_ << '\n' << std::flush;
  shownPercent_ = -1;
}

}  // namespace ry
