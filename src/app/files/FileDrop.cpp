// Dropped files go through the same readers as the menu's commands: checked whole, applied only
// when sound, a refused file leaving the editor, the slots, the list and the kit alone.
#include "app/files/FileDrop.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/window/Edit.h"
#include "files/KitReaders.h"
#include "files/ProjectFile.h"

namespace ry {

namespace {
// Compares the last ending.size() characters of text with ending, folding each byte through
// tolower after a cast to unsigned char, since tolower on a negative char is undefined; "Beat.DRM"
// ends with ".drm", and a text shorter than the ending returns false before any comparison.
bool endsWithNoCase(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// A name that is more than its ending: a bare ".drm" is a hidden file's name, not a pattern's.
bool namedWith(const std::string& name, const std::string& ending) {
  // The strict greater-than refuses a name that is only the ending: ".drm" (4 against 4) is no
  // pattern, while "a.drm" is.
  return name.size() > ending.size() && endsWithNoCase(name, ending);
}
}  // namespace

DroppedFileKind droppedFileKind(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code forms never throw: a path that cannot be examined reads as no folder and falls
  // through to the name checks below.
  if (!path.empty() && fs::is_directory(path, ec)) {
    if (fs::exists(fs::path(path) / kKitFileName, ec) ||
        fs::exists(fs::path(path) / "drumkit.xml", ec))
      return DroppedFileKind::Kit;
    return DroppedFileKind::None;
  }
  // Only '/' is taken as a separator, so the name is whatever follows the last forward slash, or
  // the whole path without one.
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The checks run in this order and the first match wins.
  if (namedWith(name, ".drm")) return DroppedFileKind::Pattern;
  if (namedWith(name, ".sng")) return DroppedFileKind::Song;
  if (namedWith(name, kProjectExtension)) return DroppedFileKind::Project;
  // kKitFileName must match exactly, while "drumkit.xml" matches in any case but only at exactly
  // 11 characters, so "mydrumkit.xml" is no kit.
  const bool kitFile =
      name == kKitFileName || (name.size() == 11 && endsWithNoCase(name, "drumkit.xml"));
  if (kitFile || namedWith(name, ".sfz")) return DroppedFileKind::Kit;
  for (const char* sound : {".wav", ".flac", ".ogg", ".aif", ".aiff"}) {
    if (namedWith(name, sound)) return DroppedFileKind::Sample;
  }
  return DroppedFileKind::None;
}

bool openDroppedFile(Edit& edit, const std::string& path, DropTarget target) {
  switch (droppedFileKind(path)) {
    case DroppedFileKind::Pattern:
      return edit.files.readPattern(path);
    case DroppedFileKind::Song:
      return edit.files.readSong(path);
    case DroppedFileKind::Project:
      return edit.projects.openProject(path);
    case DroppedFileKind::Kit:
      // While a kit is still loading a second one is refused and false returned, starting nothing.
      if (edit.kits.loading()) return false;
      edit.kits.startLoading(path);
      return true;
    case DroppedFileKind::Sample: {
      // place stays -1 unless the target names a chooser or pad in range; a pad goes through
      // padMap to its place in the kit.
      int place = -1;
      if (target.on == DropTarget::On::SoundChooser && target.index >= 0 &&
          target.index < kChannels)
        place = edit.soundChooser[target.index].listIndex();
      else if (target.on == DropTarget::On::Pad && target.index >= 0 && target.index < kPads)
        place = edit.padMap[target.index];
      // A place out of the kit's range, as for a drop on the window, is asked for; declining
      // returns false.
      if (place < 0 || place >= kKitSize) {
        const auto asked = edit.kits.askReplacePlace();
        if (!asked) return false;
        place = *asked;
      }
      return edit.kits.replaceSound(place, path);
    }
    case DroppedFileKind::None:
      return false;
  }
  // Reached only for a value outside the enum's named kinds.
  return false;
}

}  // namespace ry
