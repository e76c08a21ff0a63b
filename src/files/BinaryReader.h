// Reads little-endian numbers and byte strings from a file image. The program's files are
// read to the end even when they are cut short: anything past the end of the data reads as
// zero bytes, so a reader never fails and callers check the values it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ry {

// A 16-bit length and the bytes it counts. A negative length is kept as read (with no bytes)
// so that the caller can name it when turning the file down.
struct CountedString {
  std::int16_t length = 0;
  std::string bytes;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::int16_t readInt16();
  std::int32_t readInt32();
  // Consecutive values into every element of `out`, in one go.
  void readInt16s(std::span<std::int16_t> out);
  void readInt32s(std::span<std::int32_t> out);
  // `count` raw bytes; those past the end of the data are zero bytes. The result is `count`
  // long, so callers bound `count` first.
  std::string readBytes(std::size_t count);
  CountedString readCountedString();

  // Bytes of data not read yet.
  std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  // Copies the next `size` bytes to `out`, zero bytes for those past the end of the data.
  void copyOut(void* out, std::size_t size);

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace ry
