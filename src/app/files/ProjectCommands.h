// File > "Open Project..." and "Save Project As...": the song, its slots and song list, the user
// kit's folder with its samples, the export choices and every extras section in one file, to
// move a beat with its sounds to another machine. Opening reads and checks the whole project and
// loads its kit before anything is applied, so a damaged project changes nothing.
#pragma once

#include <string>

namespace ry {

class Edit;

class ProjectCommands {
 public:
  explicit ProjectCommands(Edit& edit) : e_(edit) {}

  void saveProjectCommand();
  void openProjectCommand();
  bool saveProject(const std::string& path);
  bool openProject(const std::string& path);

 private:
  Edit& e_;
};

}  // namespace ry
