// The program's version, as --version and the man page give it.
#pragma once

namespace ry {

inline constexpr const char* kVersion = "0.1.0";

}  // namespace ry
