// The RIFF and data sizes are copied, not recomputed: the file keeps its length, so a RIFF
// size that fitted before still fits, and the leftover bytes lie behind the data chunk.
#include "tools/ChunkRepair.h"

#include <algorithm>
#include <string_view>

#include "files/AtomicFile.h"

namespace ry {

namespace {

constexpr std::size_t kHeaderBytes = 36;  // RIFF header and a format chunk with a 16-byte body

std::size_t find(std::span<const std::uint8_t> bytes, std::string_view tag) {
  const auto at =
      std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end(),
                  [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
  return at == bytes.end() ? std::string_view::npos : static_cast<std::size_t>(at - bytes.begin());
}

void setError(std::string* error, const std::string& what) {
  if (error) *error = what;
}

}  // namespace

bool repairedWaveChunks(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& repaired,
                        std::string* error) {
  if (file.size() < kHeaderBytes + 4) {
    setError(error,
             "the file is too short for a wave file (" + std::to_string(file.size()) + " bytes)");
    return false;
  }
  const std::size_t p = find(file, "data");
  if (p == std::string_view::npos) {
    setError(error, "the file has no \"data\" chunk");
    return false;
  }
  if (find(file, "PAD ") == std::string_view::npos) {
    setError(error, "the file has no \"PAD \" chunk to remove");
    return false;
  }
  repaired.assign(file.begin(), file.begin() + kHeaderBytes);
  repaired.insert(repaired.end(), {'d', 'a', 't', 'a'});
  repaired.insert(repaired.end(), file.begin() + static_cast<std::ptrdiff_t>(p + 4), file.end());
  if (repaired.size() < file.size()) {
    repaired.insert(repaired.end(), file.end() - static_cast<std::ptrdiff_t>(p - kHeaderBytes),
                    file.end());
  }
  return true;
}

bool repairWaveFile(const std::string& path, std::string* error) {
  std::string bytes;
  std::string why;
  if (!readWholeFile(path, bytes, &why)) {
    setError(error, "cannot read it: " + why);
    return false;
  }
  const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  std::vector<std::uint8_t> repaired;
  if (!repairedWaveChunks(file, repaired, error)) return false;
  if (!writeFileAtomically(path, repaired, &why)) {
    setError(error, "cannot write it: " + why);
    return false;
  }
  return true;
}

}  // namespace ry
