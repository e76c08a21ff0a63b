// Little-endian writing into a growing byte buffer.
#include "files/BinaryWriter.h"

#include <algorithm>

namespace ry {

void BinaryWriter::writeInt16(std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  bytes_.push_back(static_cast<std::uint8_t>(u & 0xFF));
  bytes_.push_back(static_cast<std::uint8_t>(u >> 8));
}

void BinaryWriter::writeInt32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8)
    bytes_.push_back(static_cast<std::uint8_t>((u >> shift) & 0xFF));
}

void BinaryWriter::writeBytes(std::string_view bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void BinaryWriter::writeCountedString(std::string_view bytes) {
  const std::string_view kept = bytes.substr(0, std::min(bytes.size(), kMaxCounted));
  writeInt16(static_cast<std::int16_t>(kept.size()));
  writeBytes(kept);
}

}  // namespace ry
