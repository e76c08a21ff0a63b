// Escapes per byte: a control byte is never shown raw, and a cut never splits a UTF-8 sequence.
#include "files/MessageText.h"

#include <cstdio>

namespace ry {

namespace {
bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
}

// The length of `text` cut to at most `most` bytes, backed off to the start of a UTF-8 sequence.
std::size_t cutAt(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text.size();
  std::size_t at = most;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The escaped text, cut; true when it was cut.
bool escapedCut(std::string_view text, std::size_t most, std::string& out) {
  const std::size_t keep = cutAt(text, most);
  for (std::size_t i = 0; i < keep; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isControl(c)) {
      appendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return keep < text.size();
}
}  // namespace

std::string quotedForMessage(std::string_view text, std::size_t most) {
  std::string out = "\"";
  const bool cut = escapedCut(text, most, out);
  out += '"';
  if (cut) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string listForMessage(const std::vector<std::string>& names, std::size_t shown) {
  std::string out;
  const std::size_t listed = names.size() <= shown + 1 ? names.size() : shown;
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) out += ", ";
    if (escapedCut(names[i], 40, out)) out += "...";
  }
  if (listed < names.size()) out += " and " + std::to_string(names.size() - listed) + " more";
  return out;
}

std::string boundedMessage(std::string_view text, std::size_t mostBytes, std::size_t mostLines) {
  std::string out;
  std::size_t lines = 1;
  std::size_t i = 0;
  for (; i < text.size() && out.size() < mostBytes; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      if (++lines > mostLines) break;
      out += '\n';
    } else if (c == '\t' || !isControl(c)) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  if (i < text.size()) {
    // Back off a split UTF-8 sequence at the cut.
    std::size_t keep = out.size();
    while (keep > 0 && (static_cast<unsigned char>(out[keep - 1]) & 0xC0) == 0x80) --keep;
    if (keep > 0 && (static_cast<unsigned char>(out[keep - 1]) & 0xC0) == 0xC0) --keep;
    out.resize(keep);
    out += "\n... (" + std::to_string(text.size() - i) + " more bytes not shown)";
  }
  return out;
}

}  // namespace ry
