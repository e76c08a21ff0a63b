// An SFZ file as drum libraries write it, read as a KitPlan: #define and #include first, then the
// <control>, <global>, <master>, <group>, <region> and <curve> headers (in any case), each region
// inheriting from the headers above it. Each key a hit region (trigger=attack) plays becomes an
// instrument; its regions become the instrument's layers. The reader reads no file itself: an
// #include is read through the caller's SfzIncludeReader.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "files/KitPlan.h"
#include "files/KitReaders.h"
#include "files/Parsed.h"

namespace ry {

// A file an #include names, as the caller read it: `id` tells one file from another (its path with
// links followed), so that a file including itself is caught; `text` is its content, which the
// caller has size-checked against kMaxKitTextBytes before reading it.
struct SfzIncluded {
  std::string id;
  std::string text;
};
// Reads the file an #include names (`path` as written, '/' between parts); false with the fault
// in `error`.
using SfzIncludeReader =
    std::function<bool(const std::string& path, SfzIncluded& out, std::string& error)>;

// Libraries include a file or two levels deep; a file including itself, directly or through
// others, is caught by its id before these limits are reached.
inline constexpr int kMaxSfzIncludeDepth = 16;
inline constexpr int kMaxSfzIncludes = 1000;
// The text after every #include and $name is put in place: a few #defines used many times could
// otherwise grow a small file without bound.
inline constexpr std::size_t kMaxSfzExpandedBytes = std::size_t{16} << 20;
// Regions read, and the layers they make (a region over a range of keys is a layer of each).
inline constexpr std::size_t kMaxSfzRegions = 100000;

// Opcodes read: sample, default_path (with "..", absolute paths and backslashes, as libraries
// write it), key, lokey, hikey, pitch_keycenter, pitch_keytrack, lovel, hivel, tune, transpose,
// pitch_random, offset, end, seq_length, seq_position, lorand, hirand, trigger, volume,
// group_volume, master_volume, global_volume, amplitude, pan, amp_velcurve_N, amp_veltrack,
// group, off_by, note_polyphony, note_offset, octave_offset, loop_mode (one_shot). "*sine" and
// "*silence" are kept as such (see SfzGenerated.h). Any other opcode, header or directive is
// named once in the plan's notes and otherwise ignored. Without `include`, an #include turns
// the file down.
Parsed<KitPlan> readSfzKit(std::string_view text, const SfzIncludeReader& include = {});

}  // namespace ry
