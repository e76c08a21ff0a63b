// Building the frozen sample buffers.
#include "sound/SampleData.h"

#include <algorithm>

namespace ry {

std::shared_ptr<const SampleData> makeSampleData(std::span<const std::uint8_t> data,
                                                 std::size_t size) {
  auto out = std::make_shared<SampleData>();
  out->bytes.assign(size, 0);
  // Copies at most size bytes: longer data is cut, and shorter data is followed by zeros, so 3
  // bytes with size 5 end in two zeros.
  std::copy_n(data.begin(), std::min(size, data.size()), out->bytes.begin());
  out->frames = size;
  out->padded.assign(size + 4, 0.0f);
  // Samples start at index 1, leaving one silent float before and three after.
  std::transform(out->bytes.begin(), out->bytes.end(), out->padded.begin() + 1, sampleValue);
  return out;
}

}  // namespace ry
