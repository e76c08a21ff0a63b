// Messages and progress without a window.
#include "app/window/HeadlessPlatform.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "files/MessageText.h"

namespace ry {

void HeadlessPlatform::messageBox(const std::string& text, const std::string&) {
  // Bounded and escaped as the window's box is: a message may quote a hostile file.
  if (messages_) *messages_ << boundedMessage(text) << '\n' << std::flush;
}

std::string HeadlessPlatform::programFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return ".";
  return exe.parent_path().string();
}

void HeadlessPlatform::beginProgress(const std::string& text) {
  progressText_ = text;
  shownPercent_ = -1;
}

bool HeadlessPlatform::updateProgress(double fraction) {
  if (!progress_) return true;
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    *progress_ << '\r' << progressText_ << ' ' << percent << '%' << std::flush;
  }
  return true;
}

void HeadlessPlatform::endProgress() {
  if (progress_ && shownPercent_ >= 0) *progress_ << '\n' << std::flush;
  shownPercent_ = -1;
}

}  // namespace ry
