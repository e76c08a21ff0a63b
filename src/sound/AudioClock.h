// The clock play times are given on, and the integer nanoseconds that carry them between threads.
#pragma once

#include <chrono>
#include <cstdint>

namespace ry {

using AudioClock = std::chrono::steady_clock;

inline std::int64_t toNanoseconds(AudioClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

inline AudioClock::time_point fromNanoseconds(std::int64_t ns) {
  return AudioClock::time_point(
      std::chrono::duration_cast<AudioClock::duration>(std::chrono::nanoseconds(ns)));
}

}  // namespace ry
