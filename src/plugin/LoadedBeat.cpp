// Stamps and the note map; the file loader itself is in BeatFiles.cpp.
#include "plugin/LoadedBeat.h"

#include <sys/stat.h>

#include "export/MidiExport.h"

namespace ry::lv2 {

namespace {
constexpr int kPads = 16;  // a fresh session's pads hold the first sixteen kit sounds
}

FileStamp stampOf(const std::string& path) {
  struct stat st {};
  FileStamp s;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.size = static_cast<std::int64_t>(st.st_size);
  s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  return s;
}

bool LoadedBeat::changedOnDisk() const {
  for (const auto& [file, stamp] : sources) {
    if (stampOf(file) != stamp) return true;
  }
  return false;
}

std::array<std::int8_t, 128> drumNoteMap() {
  std::array<std::int8_t, 128> map{};
  map.fill(-1);
  for (int n = 1; n < 128; ++n) {
    int found = -1;
    for (int k = 0; k < kKitPlaces; ++k) {
      if (gmDrumNote(k) != n) continue;
      if (k < kPads) {
        found = k;
        break;
      }
      if (found < 0) found = k;
    }
    map[static_cast<std::size_t>(n)] = static_cast<std::int8_t>(found);
  }
  return map;
}

}  // namespace ry::lv2
