// Reading a pattern or song file and the extras beside it, with the messages the user is told:
// first what the user can act on, then, on a line of its own, what exactly is wrong. The window's
// File commands and the beat document read files here.
#pragma once

#include <optional>
#include <string>

#include "files/BeatExtras.h"
#include "files/PatternFile.h"
#include "files/SongFile.h"

namespace ry {

struct PatternRead {
  std::optional<PatternFileData> file;  // unset when refused
  std::string error;                    // then: the message
};
struct SongRead {
  std::optional<SongFileData> file;
  std::string error;
};
// The whole file read and checked.
PatternRead readPatternFile(const std::string& path);
SongRead readSongFile(const std::string& path);

struct ExtrasRead {
  BeatExtras extras;  // none when there is no extras file or it is damaged
  std::string note;   // a damaged or unreadable extras file: the file opens without it
};
// The extras beside the beat file at `beatPath` ("NAME.drm.rytmora").
ExtrasRead readExtrasBeside(const std::string& beatPath);

// A headline and a detail from a reader or the file system, the detail as a sentence of its own.
std::string fileMessage(const std::string& headline, const std::string& detail);

}  // namespace ry
