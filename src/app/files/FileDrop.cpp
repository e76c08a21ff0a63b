// Dropped files go through the same readers as the File menu's open commands: checked whole,
// applied only when sound, a refused file leaving the editor, the slots and the list alone.
#include "app/files/FileDrop.h"

#include <algorithm>
#include <cctype>

#include "app/window/Edit.h"

namespace ry {

namespace {
bool endsWithNoCase(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}
}  // namespace

DroppedFileKind droppedFileKind(const std::string& path) {
  // A bare ".drm" is a hidden file's name, not a pattern's.
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && endsWithNoCase(name, ".drm")) return DroppedFileKind::Pattern;
  if (name.size() > 4 && endsWithNoCase(name, ".sng")) return DroppedFileKind::Song;
  return DroppedFileKind::None;
}

bool openDroppedFile(Edit& edit, const std::string& path) {
  switch (droppedFileKind(path)) {
    case DroppedFileKind::Pattern:
      return edit.files.readPattern(path);
    case DroppedFileKind::Song:
      return edit.files.readSong(path);
    case DroppedFileKind::None:
      return false;
  }
  return false;
}

}  // namespace ry
