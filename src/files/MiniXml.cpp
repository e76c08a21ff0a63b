// A recursive descent over the text, with line numbers for the messages.
#include "files/MiniXml.h"

#include <cstdint>

namespace ry {

namespace {
// Strips spaces, tabs, carriage returns and line feeds from both ends. An element's text goes
// through this once, when its closing tag is read.
std::string trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Accepts ASCII letters, digits, '_', '-', '.', ':' and every byte from 0x80 up, so a UTF-8 name
// passes byte by byte without being decoded.
bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Encodes a code point as one to four UTF-8 bytes. For example, 0xE9 gives 0xC3 (0xC0 | 0xE9 >>
// 6), then 0xA9 (0x80 | 0xE9 & 0x3F). The caller has already refused zero, surrogates and anything
// above 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads the text once, front to back, from position at_. Each step returns false on a fault, and
// the first fault's message stays in error_ while the calls above it unwind.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Parsed<XmlElement> document() {
    Parsed<XmlElement> out;
    if (s_.size() > kMaxXmlBytes) {
      out.error = "it is larger than a kit file can be (" + std::to_string(kMaxXmlBytes) +
                  " bytes at most)";
      return out;
    }
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    if (!misc()) return fail();
    XmlElement root;
    // When element() failed it has already set error_, so passing an empty reason keeps that
    // message. "no root element" is used only when nothing started a root.
    if (!peek('<') || !element(root, 1)) return fail(error_.empty() ? "no root element" : "");
    if (!misc()) return fail();
    if (at_ != s_.size()) return fail("text after the root element");
    out.value = std::move(root);
    return out;
  }

 private:
  // The line given is the one at_ stands on when reading stopped, so it points at the fault
  // itself. `why` is taken only when no deeper fault was recorded.
  Parsed<XmlElement> fail(std::string why = {}) {
    if (!why.empty() && error_.empty()) error_ = std::move(why);
    Parsed<XmlElement> out;
    out.error = "line " + std::to_string(line()) + ": " + error_;
    return out;
  }
  // Keeps only the first fault: the innermost call records the cause, and callers that merely pass
  // false upward cannot overwrite it.
  bool error(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }
  int line() const {
    int n = 1;
    for (std::size_t i = 0; i < at_ && i < s_.size(); ++i) n += s_[i] == '\n';
    return n;
  }
  bool peek(char c) const { return at_ < s_.size() && s_[at_] == c; }
  bool startsWith(std::string_view p) const { return s_.substr(at_, p.size()) == p; }
  void skipSpace() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n'))
      ++at_;
  }
  // Moves at_ just past `end` when it is found. When it is not found, at_ stays where the
  // construct began and the message names `what`.
  bool skipPast(std::string_view end, const char* what) {
    const std::size_t found = s_.find(end, at_);
    if (found == std::string_view::npos) return error(std::string("an unterminated ") + what);
    at_ = found + end.size();
    return true;
  }

  // Comments, processing instructions and space outside the root; a DOCTYPE is refused.
  bool misc() {
    for (;;) {
      skipSpace();
      if (startsWith("<?")) {
        if (!skipPast("?>", "processing instruction")) return false;
      } else if (startsWith("<!--")) {
        if (!skipPast("-->", "comment")) return false;
      } else if (startsWith("<!")) {
        return error("a document type declaration, which kit files do not need, is not read");
      } else {
        return true;
      }
    }
  }

  bool name(std::string& out) {
    const std::size_t from = at_;
    while (at_ < s_.size() && nameChar(s_[at_])) ++at_;
    if (at_ == from) return error("a name was expected");
    out.assign(s_.substr(from, at_ - from));
    return true;
  }

  // Drops everything up to the last colon: "h:drumkit" gives "drumkit", "a:b:c" gives "c", and a
  // name without a colon stays as it is.
  static std::string local(const std::string& qualified) {
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
  }

  // Text up to `stop`, with the references replaced.
  bool characters(char stop, std::string& out) {
    // Stops on `stop` without consuming it; the caller checks that it is there. Inside an
    // attribute a raw '<' is refused, while in text it is the stop itself.
    while (at_ < s_.size() && s_[at_] != stop) {
      const char c = s_[at_];
      if (c == '<' && stop != '<') return error("'<' inside an attribute value");
      if (c != '&') {
        out += c;
        ++at_;
        continue;
      }
      const std::size_t semi = s_.find(';', at_);
      // The ';' must lie at most 12 bytes after the '&'. That is enough for "&#x10FFFF;" (9 bytes)
      // and bounds how far one reference is searched.
      if (semi == std::string_view::npos || semi - at_ > 12) return error("a broken '&' reference");
      const std::string_view ref = s_.substr(at_ + 1, semi - at_ - 1);
      if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "amp")
        out += '&';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        std::uint32_t cp = 0;
        // Only a lowercase 'x' marks a hexadecimal reference. "&#X41;" reads 'X' as a digit and is
        // refused as broken, while "&#x41;" and "&#65;" both give 'A'.
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return error("a broken character reference");
        for (char d : digits) {
          int v = -1;
          if (d >= '0' && d <= '9')
            v = d - '0';
          else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
          else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
          if (v < 0) return error("a broken character reference");
          cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
          // Checked after each digit, so cp stays below 0x10FFFF * 16 + 16 and the 32-bit
          // arithmetic cannot wrap.
          if (cp > 0x10FFFF) return error("a character reference out of range");
        }
        // NUL and the UTF-16 surrogate range are refused, so appendUtf8 only ever sees a nonzero,
        // non-surrogate value within range.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
          return error("a character reference out of range");
        appendUtf8(out, cp);
      } else {
        return error("the entity '&" + std::string(ref) + ";', which is not expanded");
      }
      at_ = semi + 1;
    }
    return true;
  }

  // Called with at_ on the '<'. The root has depth 1, and elements_ counts every element of the
  // document, not only this one's children.
  bool element(XmlElement& e, int depth) {
    if (depth > kMaxXmlDepth) return error("elements nested too deep");
    if (++elements_ > kMaxXmlElements) return error("too many elements");
    ++at_;  // '<'
    std::string qualified;
    if (!name(qualified)) return false;
    // The stored name loses its prefix, but `qualified` is kept, so the closing tag must repeat
    // the prefix exactly.
    e.name = local(qualified);
    for (;;) {
      skipSpace();
      if (startsWith("/>")) {
        at_ += 2;
        return true;
      }
      if (peek('>')) {
        ++at_;
        break;
      }
      std::string attr, value;
      if (!name(attr)) return false;
      skipSpace();
      if (!peek('=')) return error("'=' expected after the attribute " + attr);
      ++at_;
      skipSpace();
      if (!peek('"') && !peek('\'')) return error("a quoted value expected for " + attr);
      const char quote = s_[at_++];
      if (!characters(quote, value)) return false;
      if (!peek(quote)) return error("an unterminated attribute value");
      ++at_;
      e.attributes.emplace_back(local(attr), std::move(value));
    }
    for (;;) {
      if (at_ >= s_.size()) return error("the element <" + qualified + "> is not closed");
      if (startsWith("</")) {
        at_ += 2;
        std::string closing;
        if (!name(closing)) return false;
        if (closing != qualified) return error("</" + closing + "> closes <" + qualified + ">");
        skipSpace();
        if (!peek('>')) return error("'>' expected");
        ++at_;
        // Text runs around children and CDATA were appended together, so "a<b/>c" leaves the text
        // "ac". The trim applies to the joined text, CDATA included.
        e.text = trim(e.text);
        return true;
      }
      if (startsWith("<!--")) {
        if (!skipPast("-->", "comment")) return false;
      } else if (startsWith("<![CDATA[")) {
        at_ += 9;
        const std::size_t end = s_.find("]]>", at_);
        if (end == std::string_view::npos) return error("an unterminated CDATA section");
        e.text.append(s_.substr(at_, end - at_));
        at_ = end + 3;
      } else if (startsWith("<?")) {
        if (!skipPast("?>", "processing instruction")) return false;
      } else if (startsWith("<!")) {
        return error("a declaration inside an element");
      } else if (peek('<')) {
        e.children.emplace_back();
        if (!element(e.children.back(), depth + 1)) return false;
      } else if (!characters('<', e.text)) {
        return false;
      }
    }
  }

  // A view of the caller's text, which must outlive the Reader; parseXml uses the Reader only
  // within the one call.
  std::string_view s_;
  std::size_t at_ = 0;
  std::size_t elements_ = 0;
  std::string error_;
};
}  // namespace

const XmlElement* XmlElement::child(std::string_view childName) const {
  for (const XmlElement& c : children) {
    if (c.name == childName) return &c;
  }
  return nullptr;
}

std::string XmlElement::childText(std::string_view childName, std::string_view fallback) const {
  const XmlElement* c = child(childName);
  return c ? c->text : std::string(fallback);
}

Parsed<XmlElement> parseXml(std::string_view text) {
  return Reader(text).document();
}

}  // namespace ry
