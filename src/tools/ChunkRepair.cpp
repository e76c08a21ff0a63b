// The RIFF and data sizes are copied, not recomputed: the file keeps its length, so a RIFF
// size that fitted before still fits, and the leftover bytes lie behind the data chunk. The
// tool moves the data chunk only after walking the file's chunks: a "data" in some other
// chunk's text is no data chunk, and a format chunk that the first 36 bytes would cut, or a
// data chunk larger than the file, means the result would not be a wave file.
#include "tools/ChunkRepair.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "files/AtomicFile.h"

namespace ry {

namespace {

constexpr std::size_t kHeaderBytes = 36;  // RIFF header and a format chunk with a 16-byte body
constexpr std::size_t kFormatBody = 16;

std::size_t find(std::span<const std::uint8_t> bytes, std::string_view tag) {
  const auto at =
      std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end(),
                  [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
  return at == bytes.end() ? std::string_view::npos : static_cast<std::size_t>(at - bytes.begin());
}

bool tagAt(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return at + tag.size() <= bytes.size() &&
         std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0;
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool looksLikeTag(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return false;
  return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     [](std::uint8_t b) { return b >= 32 && b < 127; });
}

std::string printable(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::string tag;
  for (std::size_t i = at; i < at + 4; ++i)
    tag += bytes[i] >= 32 && bytes[i] < 127 ? static_cast<char>(bytes[i]) : '?';
  return "\"" + tag + "\"";
}

void setError(std::string* error, const std::string& what) {
  if (error) *error = what;
}

// Walks the chunks from the format chunk to the data chunk. Returns the position of the data
// chunk's tag, or npos with a reason in `why`.
std::size_t dataChunkAt(std::span<const std::uint8_t> file, std::string& why) {
  constexpr auto npos = std::string_view::npos;
  if (!tagAt(file, 0, "RIFF") || !tagAt(file, 8, "WAVE")) {
    why = "it is not a RIFF wave file (it does not start with \"RIFF\" and \"WAVE\")";
    return npos;
  }
  // Chunks end where the RIFF chunk says, unless the file ends first.
  const std::size_t end = std::min<std::size_t>(file.size(), std::size_t{8} + le32(file, 4));
  if (!tagAt(file, 12, "fmt ")) {
    why = "its first chunk is " + printable(file, 12) + ", not the format chunk \"fmt \"";
    return npos;
  }
  if (le32(file, 16) != kFormatBody) {
    why = "its format chunk is " + std::to_string(le32(file, 16)) +
          " bytes long, not 16, so moving the data chunk to byte 36 would cut it";
    return npos;
  }
  std::size_t at = 12;
  for (;;) {
    const std::uint64_t size = le32(file, at + 4);
    at += 8 + static_cast<std::size_t>(size);
    // Bodies are padded to even lengths, though some writers leave the pad byte out.
    if (size % 2 == 1 && !(looksLikeTag(file, at) && !looksLikeTag(file, at + 1))) ++at;
    if (at + 8 > end) {
      why = "its chunks end before a \"data\" chunk";
      return npos;
    }
    if (tagAt(file, at, "data")) break;
  }
  const std::uint64_t dataEnd = std::uint64_t{at} + 8 + le32(file, at + 4);
  if (dataEnd > end) {
    why = "its data chunk claims " + std::to_string(le32(file, at + 4)) +
          " bytes, more than the file holds";
    return npos;
  }
  return at;
}

}  // namespace

bool repairedWaveChunks(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& repaired,
                        std::string* error) {
  if (file.size() < kHeaderBytes + 4) {
    setError(error,
             "the file is too short for a wave file (" + std::to_string(file.size()) + " bytes)");
    return false;
  }
  if (find(file, "data") == std::string_view::npos) {
    setError(error, "the file has no \"data\" chunk");
    return false;
  }
  if (find(file, "PAD ") == std::string_view::npos) {
    setError(error, "the file has no \"PAD \" chunk to remove");
    return false;
  }
  std::string why;
  const std::size_t p = dataChunkAt(file, why);
  if (p == std::string_view::npos) {
    setError(error, why);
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
  if (!readWholeFile(path, bytes, &why, kMaxWaveFileBytes)) {
    setError(error, "cannot read it: " + why);
    return false;
  }
  const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  std::vector<std::uint8_t> repaired;
  if (!repairedWaveChunks(file, repaired, error)) return false;
  if (std::equal(file.begin(), file.end(), repaired.begin(), repaired.end())) return true;
  if (!writeFileAtomically(path, repaired, &why)) {
    setError(error, "cannot write it: " + why);
    return false;
  }
  return true;
}

}  // namespace ry
