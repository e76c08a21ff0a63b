// The ranges that values read from pattern and song files must lie in before the window
// takes them, and the wording of the messages that turn a file down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ry {

struct ValueRange {
  std::string_view name;  // as the message names it, e.g. "tempo"
  std::int32_t low;
  std::int32_t high;

  bool contains(std::int32_t v) const { return v >= low && v <= high; }
};

inline constexpr ValueRange kTempoRange{"tempo", -400, 350};
inline constexpr ValueRange kVolumeRange{"volume", -3000, 0};
inline constexpr ValueRange kPanRange{"pan", -10000, 10000};
inline constexpr ValueRange kPitchRange{"pitch", 100, 10000};
inline constexpr ValueRange kSoundIndexRange{"sound index", 0, 20};
// A song slot that never had a sound chosen keeps -1.
inline constexpr ValueRange kSlotSoundIndexRange{"sound index", -1, 20};
// A slot's channel check boxes: 1 ticked, 0 not.
inline constexpr ValueRange kCheckedRange{"check box value", 0, 1};

// Empty when `value` is in range, else e.g. "the tempo 999 is outside -400..350".
std::string checkRange(const ValueRange& range, std::int32_t value);

// "the waves path length -5 is not valid"
std::string badLength(std::string_view what, std::int64_t length);

// Puts "where: " in front of a non-empty message, e.g. "channel 3: ...".
std::string within(std::string_view where, const std::string& message);

}  // namespace ry
