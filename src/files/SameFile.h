// Whether two names reach one file on disk (the same device and inode), through symbolic links
// or as hard links of each other: writing to the one destroys the other.
#pragma once

#include <string>

namespace ry {

// False when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace ry
