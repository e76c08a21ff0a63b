// Little-endian writing into a growing byte buffer.
#include "files/BinaryWriter.h"

#include <algorithm>
#include <bit>
#include <type_traits>

namespace ry {

namespace {

// Values are stored least significant byte first on any host. On a little-endian host the memory
// is copied whole; otherwise each value is split by shifting its unsigned form. Example: int16
// 0x1234 gives 0x34, 0x12, and -2 gives 0xFE, 0xFF.
template <class T>
void append(std::vector<std::uint8_t>& bytes, std::span<const T> values) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(values.data());
    bytes.insert(bytes.end(), raw, raw + values.size_bytes());
  } else {
    for (const T v : values) {
      auto u = static_cast<std::make_unsigned_t<T>>(v);
      for (std::size_t i = 0; i < sizeof(T); ++i, u >>= 8)
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    }
  }
}

}  // namespace

void BinaryWriter::writeInt16s(std::span<const std::int16_t> values) {
  append(bytes_, values);
}

void BinaryWriter::writeInt32s(std::span<const std::int32_t> values) {
  append(bytes_, values);
}

void BinaryWriter::writeBytes(std::string_view bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void BinaryWriter::writeCountedString(std::string_view bytes) {
  // The cut is made at a byte, whatever the bytes encode. Example: 40000 bytes give a count of
  // 32767 followed by the first 32767 bytes.
  const std::string_view kept = bytes.substr(0, std::min(bytes.size(), kMaxCounted));
  writeInt16(static_cast<std::int16_t>(kept.size()));
  writeBytes(kept);
}

}  // namespace ry
