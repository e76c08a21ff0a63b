// Feeds arbitrary bytes to the pattern file reader. Besides crashes and hangs it stops on a
// broken promise: every result is either a value or a reason, and an accepted pattern
// writes out as the bytes it was read from (zeros standing in for a cut-off end) and reads
// back as the same pattern.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "files/PatternFile.h"

using namespace ry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const Parsed<PatternFileData> read = decodePatternFile(input);
  if (read.value.has_value() == !read.error.empty()) std::abort();
  if (!read.value) return 0;

  const std::vector<std::uint8_t> written = encodePatternFile(*read.value);
  // memcmp rather than a loop: a compared byte at a time would be traced and slow the run.
  const std::size_t common = std::min(size, written.size());
  if (common > 0 && std::memcmp(written.data(), data, common) != 0) std::abort();
  const std::vector<std::uint8_t> zeros(written.size() - common);
  if (!zeros.empty() && std::memcmp(written.data() + common, zeros.data(), zeros.size()) != 0)
    std::abort();
  const Parsed<PatternFileData> again = decodePatternFile(written);
  if (!again.value || !(*again.value == *read.value)) std::abort();
  return 0;
}
