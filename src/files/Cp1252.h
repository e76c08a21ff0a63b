// Text in the program's files is Windows-1252, one byte per character; in memory it is
// UTF-8. These convert between the two.
#pragma once

#include <string>
#include <string_view>

namespace ry {

// A character with no one-byte form, and each malformed UTF-8 sequence, becomes '?'.
std::string utf8ToCp1252(std::string_view utf8);

// Every byte has a character: the five bytes Windows-1252 leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same number, which utf8ToCp1252
// turns back into those bytes, so any file string survives a read and a write unchanged.
std::string cp1252ToUtf8(std::string_view bytes);

}  // namespace ry
