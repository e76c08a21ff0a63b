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

  void openPattern();
  void savePatternAs();
  void openSong();
  void saveSongAs();

  // The work behind the commands, once a name is known.
  bool readPattern(const std::string& path);
  bool writePattern(const std::string& path);
  bool readSong(const std::string& path);
  bool writeSong(const std::string& path);

 private:
  void applyPattern(const PatternFileData& file, const std::string& path);
  void applySong(const SongFileData& file, const std::string& path);
  Edit& e_;
};

}  // namespace ry
