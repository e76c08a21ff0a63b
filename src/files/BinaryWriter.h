// Builds a file image from little-endian numbers and byte strings, the counterpart of
// BinaryReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ry {

class BinaryWriter {
 public:
  // The longest byte string a 16-bit count can hold and be read back.
  static constexpr std::size_t kMaxCounted = 32767;

  void writeInt16(std::int16_t v) { writeInt16s({&v, 1}); }
  void writeInt32(std::int32_t v) { writeInt32s({&v, 1}); }
  void writeInt16s(std::span<const std::int16_t> values);
  void writeInt32s(std::span<const std::int32_t> values);
  void writeBytes(std::string_view bytes);
  // A 16-bit length then the bytes; anything past kMaxCounted bytes is cut off, since a
  // longer count would read back as negative.
  void writeCountedString(std::string_view bytes);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace ry
