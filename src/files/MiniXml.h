// A small XML reader for the kit files we read (a Hydrogen drumkit.xml): elements, attributes,
// text, comments, CDATA and the five predefined entities and character references. A document
// type declaration is refused, and so is any other entity: nothing is ever expanded, so a hostile
// file cannot grow in memory or reach another file. Sizes and depth are bounded.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/Parsed.h"

namespace ry {

struct XmlElement {
  std::string name;  // without any namespace prefix
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // the element's own text, its children's excluded
  std::vector<XmlElement> children;

  // The first child of that name, or null.
  const XmlElement* child(std::string_view childName) const;
  // The text of the first child of that name, trimmed; `fallback` when there is none.
  std::string childText(std::string_view childName, std::string_view fallback = {}) const;
};

inline constexpr std::size_t kMaxXmlBytes = std::size_t{4} << 20;
inline constexpr int kMaxXmlDepth = 32;
inline constexpr std::size_t kMaxXmlElements = 200000;

// The root element, or why the text is not XML this reader takes ("line 3: ...").
Parsed<XmlElement> parseXml(std::string_view text);

}  // namespace ry
