// The window's notice of a lost sound output: while the sound server, the card or the output
// stream is gone (or its device suspended), one line over the pad labels says so and that the
// program reconnects by itself; the program's log gets a line when the output goes and when it
// comes back. No dialog: the window, the clock and the plays go on, unheard.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace ry {

class Edit;

class OutputNotice {
 public:
  // How often the window looks at the output's link.
  static constexpr int kLookMs = 200;

  explicit OutputNotice(Edit& edit) : e_(edit) {}

  // Start-up: looks at the output now and then every kLookMs, where there is a device to lose.
  void begin();
  // One look: shows or hides the notice and logs what changed since the last.
  void look();

  // The notice's text for what went.
  static std::string noticeText(const std::string& why);

 private:
  void scheduleLook();

  Edit& e_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::uint32_t seenChanges_ = 0;
  std::chrono::steady_clock::time_point lostAt_{};
  bool shown_ = false;
};

}  // namespace ry
