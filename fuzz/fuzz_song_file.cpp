// Feeds arbitrary bytes to the song file reader. Besides crashes and hangs it stops on a
// broken promise: every result is either a value or a reason, and an accepted song writes
// out as the bytes it was read from (zeros standing in for a cut-off end; the tag and a
// negative entry count come out in their one written form) and reads back as the same song.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "files/SongFile.h"

using namespace ry;

namespace {

// The input as the writer would put it: tag "LIST", and -1 for any negative count.
std::vector<std::uint8_t> normalised(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> b(input.begin(), input.end());
  for (std::size_t i = 2; i < 6 && i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>("LIST"[i - 2]);
  if (b.size() >= 8 && (b[7] & 0x80)) b[6] = b[7] = 0xFF;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const Parsed<SongFileData> read = decodeSongFile(input);
  if (read.value.has_value() == !read.error.empty()) std::abort();
  if (!read.value) return 0;

  const std::vector<std::uint8_t> written = encodeSongFile(*read.value);
  const std::vector<std::uint8_t> expected = normalised(input);
  // The header of a file cut inside it is whatever the writer puts there; past it, zeros.
  // memcmp rather than a loop: a compared byte at a time would be traced and slow the run.
  const std::size_t common = std::min(expected.size(), written.size());
  if (common > 0 && std::memcmp(written.data(), expected.data(), common) != 0) std::abort();
  const std::size_t tail = std::max<std::size_t>(common, std::min<std::size_t>(8, written.size()));
  const std::vector<std::uint8_t> zeros(written.size() - tail);
  if (!zeros.empty() && std::memcmp(written.data() + tail, zeros.data(), zeros.size()) != 0)
    std::abort();
  const Parsed<SongFileData> again = decodeSongFile(written);
  if (!again.value || !(*again.value == *read.value)) std::abort();
  return 0;
}
