// The project container: a text header per entry, the bytes as they are.
#include "files/ProjectFile.h"

#include <charconv>

namespace ry {

namespace {
// Must match byte for byte, the trailing line break included: these are the 18 bytes before the
// first entry.
constexpr std::string_view kHeader = "rytmora-project 1\n";

Parsed<ProjectLayout> refuse(std::string why) {
  Parsed<ProjectLayout> out;
  out.error = std::move(why);
  return out;
}
}  // namespace

const ProjectEntry* ProjectFile::find(std::string_view name) const {
  for (const ProjectEntry& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

const ProjectEntrySpan* ProjectLayout::find(std::string_view name) const {
  for (const ProjectEntrySpan& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// A kit name is 1 to 255 bytes of ASCII letters, digits, '-', '_' and '.', and may not start with
// '.'. With no '/' allowed, it can only name a file directly in the kit folder: "kit/snare.wav"
// passes, but "kit/a/b.wav" and "kit/.x" do not.
bool validProjectEntryName(std::string_view name) {
  if (name == "song" || name == "extras" || name == "export") return true;
  if (name.substr(0, 4) != "kit/") return false;
  const std::string_view file = name.substr(4);
  if (file.empty() || file.size() > 255 || file == "." || file == ".." || file[0] == '.')
    return false;
  for (char c : file) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Writes entries in the given order as "<name> <size>\n<bytes>\n"; for example, "song 3\nabc\n".
// Names and duplicates are written as held.
std::string encodeProjectFile(const ProjectFile& project) {
  std::string out(kHeader);
  for (const ProjectEntry& e : project.entries) {
    out += e.name + " " + std::to_string(e.bytes.size()) + "\n";
    out += e.bytes;
    out += '\n';
  }
  return out;
}

Parsed<ProjectLayout> layoutProjectFile(std::uint64_t fileSize, const ProjectBytes& read) {
  if (fileSize > kMaxProjectBytes) return refuse("it is larger than a project can be");
  if (read(0, kHeader.size()) != kHeader) return refuse("it is not a Rytmora project");
  std::uint64_t at = kHeader.size();
  ProjectLayout project;
  while (at < fileSize) {
    // Reads at most 301 bytes: a header line of up to 300 bytes and its line break, or fewer near
    // the end of the file.
    const std::string header(read(at, 301));
    const std::size_t nl = header.find('\n');
    if (nl == std::string::npos || nl > 300) return refuse("an entry's header is broken");
    const std::string_view line = std::string_view(header).substr(0, nl);
    // The size is the text after the last space.
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) return refuse("an entry's header is broken");
    const std::string name(line.substr(0, space));
    const std::string_view sizeText = line.substr(space + 1);
    std::uint64_t size = 0;
    const auto [p, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    // from_chars takes no sign or space, so "-1", "+1" and "12a" all fail, as does a value too
    // large for 64 bits.
    if (ec != std::errc() || p != sizeText.data() + sizeText.size() || sizeText.empty())
      return refuse("the entry \"" + name + "\" has a broken size");
    if (!validProjectEntryName(name)) return refuse("it holds an entry named \"" + name + "\"");
    if (project.find(name)) return refuse("the entry \"" + name + "\" is there twice");
    at += nl + 1;
    // Written as a subtraction so at + size cannot wrap. With fileSize 30 and at 25, a size of 4
    // fits (content in 25..28, line break at 29), while 5 is refused. The byte after the content
    // must be the line break.
    if (size >= fileSize - at || read(at + size, 1) != "\n") {
      return refuse("the entry \"" + name + "\" claims " + std::to_string(size) +
                    " bytes, more than the file holds");
    }
    project.entries.push_back({name, at, size});
    at += size + 1;
    // Checked after the entry is added, so the 65th entry is the one refused.
    if (project.entries.size() > kMaxProjectEntries) return refuse("it holds too many entries");
  }
  if (!project.find("song")) return refuse("it holds no song");
  Parsed<ProjectLayout> out;
  out.value = std::move(project);
  return out;
}

Parsed<ProjectFile> decodeProjectFile(std::string_view bytes) {
  const auto read = [bytes](std::uint64_t at, std::size_t n) {
    return at >= bytes.size() ? std::string_view() : bytes.substr(static_cast<std::size_t>(at), n);
  };
  Parsed<ProjectLayout> layout = layoutProjectFile(bytes.size(), read);
  Parsed<ProjectFile> out;
  out.error = std::move(layout.error);
  if (!layout.value) return out;
  out.value.emplace();
  for (const ProjectEntrySpan& e : layout.value->entries) {
    out.value->entries.push_back({e.name, std::string(read(e.offset, e.size))});
  }
  return out;
}

}  // namespace ry
