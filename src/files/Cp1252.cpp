// Windows-1252 <-> UTF-8. Only 0x80..0x9F differ from Latin-1.
#include "files/Cp1252.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ry {

namespace {

// Characters of bytes 0x80..0x9F; an unassigned byte stands for the control character of
// its own number.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char toByte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

std::size_t utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

// Writes c at `out` (room for utf8Length(c) bytes) and returns the position after it.
char* putUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {  // every character of the table lies below U+10000
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

char32_t charOf(std::uint8_t b) {
  return b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b};
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
}

bool isContinuation(std::uint8_t b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

std::string utf8ToCp1252(std::string_view utf8) {
  // Paths and song entries are nearly always plain ASCII, which is the same in both.
  if (isAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte, which rules out overlong forms,
    // surrogates and values past U+10FFFF.
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t used = 1;
    bool ok = length != 0;
    for (; ok && used < length; ++used) {
      if (i + used >= utf8.size()) {
        ok = false;
        break;
      }
      const auto b = static_cast<std::uint8_t>(utf8[i + used]);
      const bool inRange = used == 1 ? (b >= low && b <= high) : isContinuation(b);
      if (!inRange) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    // A malformed sequence gives one '?' for the bytes that began it.
    out.push_back(ok ? toByte(c) : '?');
    i += used;
  }
  return out;
}

std::string cp1252ToUtf8(std::string_view bytes) {
  if (isAscii(bytes)) return std::string(bytes);
  std::size_t length = 0;
  for (const char ch : bytes) length += utf8Length(charOf(static_cast<std::uint8_t>(ch)));
  std::string out(length, '\0');
  char* at = out.data();
  for (const char ch : bytes) at = putUtf8(at, charOf(static_cast<std::uint8_t>(ch)));
  return out;
}

}  // namespace ry
