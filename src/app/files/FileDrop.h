// Files given to the window from outside, dropped on it or named when the program starts (as a
// file manager does): each does what the menu would do with it once its name had been chosen.
// A pattern or song opens as "Open Pattern" or "Open Song", a project as "Open Project...", a kit
// (a folder holding rytmora-kit.txt or drumkit.xml, one of those files, or an .sfz file) loads as
// "Load Kit...", and a sample replaces a sound: the one of the channel's sound chooser or the pad
// it was dropped on, or elsewhere the one "Replace Sound..." asks for.
#pragma once

#include <string>

namespace ry {

class Edit;

enum class DroppedFileKind { None, Pattern, Song, Project, Kit, Sample };

// By the name's extension in any letter case (".drm", ".sng", ".rytmora-project", ".sfz",
// ".wav", ".flac", ".ogg", ".aif", ".aiff"), a kit file's own name, or for a folder what it holds.
DroppedFileKind droppedFileKind(const std::string& path);

// Where a file was dropped: on a channel's sound chooser, on a pad, or elsewhere.
struct DropTarget {
  enum class On { Window, SoundChooser, Pad } on = On::Window;
  int index = 0;  // the channel (0..7) or the pad (0..15)
};

// Opens the file by its kind; false for a name of no known kind (nothing happens), a file that
// was refused (the reader has told the user) or a question the user declined. A kit loads on its
// thread: true once it has started.
bool openDroppedFile(Edit& edit, const std::string& path, DropTarget target = {});

}  // namespace ry
