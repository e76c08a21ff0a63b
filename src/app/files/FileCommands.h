// The menu commands that open and save pattern and song files. A file is read whole, checked,
// and only then applied, so a rejected file changes nothing; saves replace the old file only once
// the new one is complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/BeatExtras.h"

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
  // The song file's bytes as "Save Song As..." writes them (stored slots are recalled first).
  std::vector<std::uint8_t> songBytes();
  // Opens a song read from elsewhere (a project) with the extras it came with.
  void applySongWithExtras(const SongFileData& file, const BeatExtras& extras,
                           const std::string& path);
  // What the editor keeps beside a file of this kind (a user kit, a groove): each part of the
  // program that has something to say adds its section here. Empty when all is as built in.
  // `beatPath`: the file they go beside, which the kit's paths are also written relative to.
  BeatExtras extrasOfEditor(BeatFileKind kind, const std::string& beatPath = "") const;

 private:
  void applyPattern(const PatternFileData& file, const std::string& path);
  void applySong(const SongFileData& file, const std::string& path);

  // Gives each part its section of the extras read beside a file just opened (all empty when
  // the file has none beside it).
  void applyExtras(const BeatExtras& extras, BeatFileKind kind);
  // Writes the extras beside a file just saved, or removes an earlier save's extras when there
  // is nothing to keep, so that they cannot come back with the file. The file itself is saved
  // whatever happens here; the user is told when the extras could not be.
  void writeExtras(const std::string& beatPath, BeatFileKind kind);
  // The extras beside a file about to be opened; a damaged extras file is reported and read as
  // none, since the file itself is still worth opening.
  BeatExtras readExtras(const std::string& beatPath);
  Edit& e_;
  // The file whose extras are being applied, and the file their messages name (the extras file
  // beside it, or the project they came in).
  std::string extrasOrigin_, extrasFile_;
  int storedSlot_ = -1;  // the slot the pattern just opened was stored into; -1: none
};

}  // namespace ry
