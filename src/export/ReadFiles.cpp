// Names are gathered from what the beat and the kit remember; sameFile decides by inode.
#include "export/ReadFiles.h"

#include <filesystem>

#include "files/BeatExtras.h"
#include "files/KitReaders.h"
#include "files/SameFile.h"

namespace ry {

// Names are listed in a fixed order (each beat file with its extras, then the kit's origin, then
// its samples) and duplicates are kept, so one file can appear twice.
std::vector<std::string> filesAnExportReads(const std::vector<std::string>& beatFiles,
                                            const KitSet* kit) {
  std::vector<std::string> out;
  for (const std::string& file : beatFiles) {
    // An empty beat name is skipped, so it adds neither itself nor an extras path.
    if (file.empty()) continue;
    out.push_back(file);
    out.push_back(extrasPathFor(file));
  }
  if (!kit) return out;
  if (!kit->origin.empty()) {
    out.push_back(kit->origin);
    std::error_code ec;
    // If the check fails and sets `ec`, the origin counts as no folder, and only the origin itself
    // is listed.
    if (std::filesystem::is_directory(kit->origin, ec)) {
      const std::filesystem::path folder(kit->origin);
      out.push_back((folder / kKitFileName).string());
      out.push_back((folder / "drumkit.xml").string());
    }
  }
  for (const KitSound& sound : kit->sounds) {
    // Sounds with no source add nothing.
    if (!sound.source.empty()) out.push_back(sound.source);
  }
  return out;
}

std::string readFileAt(const std::string& output, const std::vector<std::string>& reads) {
  // Checked in list order, so when names repeat, the first one listed is returned.
  for (const std::string& file : reads) {
    if (sameFile(output, file)) return file;
  }
  return {};
}

}  // namespace ry
