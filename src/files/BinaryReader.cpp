// Little-endian reading with zeros past the end of the data.
#include "files/BinaryReader.h"

#include <algorithm>

namespace ry {

std::uint8_t BinaryReader::nextByte() {
  if (pos_ >= bytes_.size()) return 0;
  return bytes_[pos_++];
}

std::int16_t BinaryReader::readInt16() {
  const unsigned lo = nextByte();
  const unsigned hi = nextByte();
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

std::int32_t BinaryReader::readInt32() {
  std::uint32_t v = 0;
  for (int shift = 0; shift < 32; shift += 8) v |= std::uint32_t{nextByte()} << shift;
  return static_cast<std::int32_t>(v);
}

std::string BinaryReader::readBytes(std::size_t count) {
  const std::size_t available = std::min(count, remaining());
  std::string out(count, '\0');
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), available, out.begin());
  pos_ += available;
  return out;
}

CountedString BinaryReader::readCountedString() {
  CountedString s;
  s.length = readInt16();
  if (s.length > 0) s.bytes = readBytes(static_cast<std::size_t>(s.length));
  return s;
}

}  // namespace ry
