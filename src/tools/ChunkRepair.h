// Repairs WAV files that carry extra chunks (such as "PAD ") between a 16-byte format chunk
// and the data chunk, which simple readers expect at position 36.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ry {

// The repaired content of `file`: its first 36 bytes, then the data chunk from its tag on.
// When that is shorter than the file, the file's last bytes fill it up to the old length.
// Returns false (and says why) for a file shorter than 40 bytes, without both a "data" and a
// "PAD " tag, or whose chunks do not make the result a wave file: it must start with "RIFF"
// and "WAVE" and a format chunk of exactly 16 bytes, and its chunks must lead, whole, to a
// data chunk that the file holds.
bool repairedWaveChunks(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& repaired,
                        std::string* error = nullptr);

// Repairs the file under `path` in place; a file already in order is not written. On failure
// the file is left as it was.
bool repairWaveFile(const std::string& path, std::string* error = nullptr);

}  // namespace ry
