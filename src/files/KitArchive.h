// Hydrogen's .h2drumkit archives: a gzip'd tar of one kit's folder (its drumkit.xml and samples).
// The kit is read from the archive's files in memory, with the checks of a kit on disk; nothing
// is unpacked anywhere.
#pragma once

#include <string>

#include "files/KitLoader.h"

namespace ry {

inline constexpr const char* kKitArchiveExtension = ".h2drumkit";

// The kit in the archive at `path`: the first drumkit.xml at its top or in a folder there, with
// the samples it names beside it.
KitLoadResult loadKitArchive(const std::string& path, int mixerRate,
                             KitLoadProgress* progress = nullptr);

// Only the archive's drumkit.xml, read as far as it lies in the archive: its text, or false
// with why in `error`.
bool readArchiveKitText(const std::string& path, std::string& text, std::string& error);

// One sample of the archive's kit: `file` as its drumkit.xml names it, beside that file. False
// with why in `error` (the archive refused, or no such file).
bool readArchiveSample(const std::string& path, const std::string& file, std::string& bytes,
                       std::string& error);

}  // namespace ry
