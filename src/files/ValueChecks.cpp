// Range checks and messages shared by the pattern and song file readers.
#include "files/ValueChecks.h"

namespace ry {

std::string checkRange(const ValueRange& range, std::int32_t value) {
  if (range.contains(value)) return {};
  return "the " + std::string(range.name) + " " + std::to_string(value) + " is outside " +
         std::to_string(range.low) + ".." + std::to_string(range.high);
}

std::string badLength(std::string_view what, std::int64_t length) {
  return "the " + std::string(what) + " length " + std::to_string(length) + " is not valid";
}

std::string within(std::string_view where, const std::string& message) {
  if (message.empty()) return message;
  return std::string(where) + ": " + message;
}

}  // namespace ry
