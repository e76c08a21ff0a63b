// A progress line on a terminal: the text and a percentage, rewritten in place, ended by a new
// line. Shown only when given a stream; without one it only answers that the work may go on.
#pragma once

#include <ostream>
#include <string>

namespace ry {

class ProgressLine {
 public:
  explicit ProgressLine(std::ostream* out = nullptr) : out_(out) {}
  void showOn(std::ostream* out) { out_ = out; }

  void begin(const std::string& text);
  // `fraction` 0..1; the line is written again only when its whole percent changes.
  void update(double fraction);
  void end();

 private:
  std::ostream* out_;
  std::string text_;
  int shownPercent_ = -1;
};

}  // namespace ry
