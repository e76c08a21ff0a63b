// The result of decoding a file: either a value, or the reason the file was turned down.
#pragma once

#include <optional>
#include <string>

namespace ry {

template <class T>
struct Parsed {
  std::optional<T> value;
  std::string error;  // empty when value is set; otherwise says what is wrong with the file
};

}  // namespace ry
