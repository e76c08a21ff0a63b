// The menu commands that open and save pattern and song files. A file is read whole, checked,
// and only then applied, so a rejected file changes nothing; saves replace the old file only once
// the new one is complete.
#pragma once

#include <string>

namespace ry {

class Edit;
struct PatternFileData;
struct SongFileData;

class FileCommands {
 public:
  explicit FileCommands(Edit& edit) : e_(edit) {}

  void OpenPattern();
  void SavePatternAs();
  void OpenSong();
  void SaveSongAs();

  // The work behind the commands, once a name is known.
  bool ReadPattern(const std::string& path);
  bool WritePattern(const std::string& path);
  bool ReadSong(const std::string& path);
  bool WriteSong(const std::string& path);

 private:
  void ApplyPattern(const PatternFileData& file, const std::string& path);
  void ApplySong(const SongFileData& file, const std::string& path);
  Edit& e_;
};

}  // namespace ry
