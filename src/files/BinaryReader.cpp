// Little-endian reading with zeros past the end of the data.
#include "files/BinaryReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace ry {

namespace {

template <class T>
void fromLittleEndian(std::span<T> values) {
  if constexpr (std::endian::native != std::endian::little) {
    for (T& v : values) {
      auto u = static_cast<std::make_unsigned_t<T>>(v);
      std::make_unsigned_t<T> swapped = 0;
      for (std::size_t i = 0; i < sizeof(T); ++i, u >>= 8) swapped = (swapped << 8) | (u & 0xFF);
      v = static_cast<T>(swapped);
    }
  }
}

}  // namespace

void BinaryReader::copyOut(void* out, std::size_t size) {
  const std::size_t available = std::min(size, remaining());
  if (available > 0) std::memcpy(out, bytes_.data() + pos_, available);
  if (available < size) std::memset(static_cast<char*>(out) + available, 0, size - available);
  pos_ += available;
}

std::int16_t BinaryReader::readInt16() {
  std::int16_t v;
  readInt16s({&v, 1});
  return v;
}

std::int32_t BinaryReader::readInt32() {
  std::int32_t v;
  readInt32s({&v, 1});
  return v;
}

// Whole arrays at once: step rows are 256 values, and files are read under the fuzzer too,
// where a loop per value costs far more than a copy.
void BinaryReader::readInt16s(std::span<std::int16_t> out) {
  copyOut(out.data(), out.size_bytes());
  fromLittleEndian(out);
}

void BinaryReader::readInt32s(std::span<std::int32_t> out) {
  copyOut(out.data(), out.size_bytes());
  fromLittleEndian(out);
}

std::string BinaryReader::readBytes(std::size_t count) {
  std::string out(count, '\0');
  copyOut(out.data(), count);
  return out;
}

CountedString BinaryReader::readCountedString() {
  CountedString s;
  s.length = readInt16();
  if (s.length > 0) s.bytes = readBytes(static_cast<std::size_t>(s.length));
  return s;
}

}  // namespace ry
