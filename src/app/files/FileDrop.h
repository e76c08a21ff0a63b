// Files given to the window from outside (dropped on it): a pattern or song file opens as
// "Open Pattern" or "Open Song" would open it once its name had been chosen.
#pragma once

#include <string>

namespace ry {

class Edit;

enum class DroppedFileKind { None, Pattern, Song };

// By the name's extension, in any letter case: ".drm" patterns, ".sng" songs.
DroppedFileKind droppedFileKind(const std::string& path);

// Opens the file by its kind; false for a name of no known kind (nothing happens) or a file
// that was refused (the reader has told the user).
bool openDroppedFile(Edit& edit, const std::string& path);

}  // namespace ry
