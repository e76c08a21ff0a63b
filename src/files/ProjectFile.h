// A project: one self-contained file to move a beat with its sounds to another machine. It holds
// the song file's bytes (the .sng layout, slots and song list), the extras that go beside it
// (every section, a groove as well as the kit), the export choices, and the user kit's folder:
// its kit file and its samples.
//
// Layout: the line "rytmora-project 1", then entries, each a line "<name> <size>" followed by
// exactly <size> bytes and a newline. Names are "song", "extras", "export" and "kit/<file>"; a
// kit file name is a plain name (no folder, no "..").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/Parsed.h"

namespace ry {

inline constexpr const char* kProjectExtension = ".rytmora-project";
// A kit's samples are each at most 128 MiB and there are 21; a project over this is not ours.
inline constexpr std::uint64_t kMaxProjectBytes = std::uint64_t{1} << 30;
inline constexpr std::size_t kMaxProjectEntries = 64;

struct ProjectEntry {
  std::string name;
  std::string bytes;
};

struct ProjectFile {
  std::vector<ProjectEntry> entries;

  const ProjectEntry* find(std::string_view name) const;
};

// Where each entry lies in the project file: what a reader needs to take only the entries it
// wants, so a large entry nobody reads costs no memory.
struct ProjectEntrySpan {
  std::string name;
  std::uint64_t offset = 0, size = 0;
};

struct ProjectLayout {
  std::vector<ProjectEntrySpan> entries;

  const ProjectEntrySpan* find(std::string_view name) const;
};

// Up to `n` bytes of the file from `offset` (fewer at its end; none past it). The view may end at
// the next call.
using ProjectBytes = std::function<std::string_view(std::uint64_t offset, std::size_t n)>;

std::string encodeProjectFile(const ProjectFile& project);
// Every entry's size is checked against what the file holds before it is taken; names are checked.
Parsed<ProjectFile> decodeProjectFile(std::string_view bytes);
// The same checks on a file of `fileSize` bytes read through `read`: each entry's header and the
// byte after it are read, its contents are not.
Parsed<ProjectLayout> layoutProjectFile(std::uint64_t fileSize, const ProjectBytes& read);

// True for "song", "extras", "export" and "kit/<plain name>".
bool validProjectEntryName(std::string_view name);

}  // namespace ry
