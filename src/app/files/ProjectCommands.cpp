// Projects through the window. The kit travels as the folder "Save Kit As..." writes; on opening
// it is read straight from the project file (readProject), paths checked as for any kit, and
// nothing is unpacked. The kit's origin is the project itself, so a beat saved afterwards names
// the project as where its kit comes from.
#include "app/files/ProjectCommands.h"

#include <filesystem>
#include <system_error>

#include "app/window/Edit.h"
#include "export/ExportChoices.h"
#include "files/AtomicFile.h"
#include "files/FileDialogs.h"
#include "files/KitLoader.h"
#include "files/KitReaders.h"
#include "files/ProjectFile.h"
#include "files/ProjectRead.h"
#include "files/SongFile.h"

namespace fs = std::filesystem;

namespace ry {

namespace {
const char* const kTitle = "Rytmora";
const char* const kProjectKitOrigin = "project";

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

}  // namespace

void ProjectCommands::saveProjectCommand() {
  std::string name =
      e_.platform.saveFileDialog({"Rytmora Project (*.rytmora-project)", "*.rytmora-project"}, "");
  if (name.empty()) return;
  name = ensureExtension(name, kProjectExtension);
  saveProject(name);
}

void ProjectCommands::openProjectCommand() {
  const std::string path = e_.platform.openFileDialog(
      {"Rytmora Project (*.rytmora-project)", "*.rytmora-project"}, "Open Project", "");
  if (path.empty()) return;
  openProject(path);
}

bool ProjectCommands::saveProject(const std::string& path) {
  const auto fail = [&](const std::string& why) {
    e_.platform.messageBox("Could not save the project " + quoted(path) + ".\n" + why + ".",
                           kTitle);
    return false;
  };
  ProjectFile project;
  const std::vector<std::uint8_t> song = e_.files.songBytes();
  project.entries.push_back({"song", std::string(song.begin(), song.end())});
  BeatExtras extras = e_.files.extrasOfEditor(BeatFileKind::kSong);
  if (e_.kits.kit()) {
    extras.put(
        {"kit", {"name " + e_.kits.kit()->name, std::string("origin ") + kProjectKitOrigin}});
    // The kit as "Save Kit As..." writes it, taken into the project file by file.
    std::error_code ec;
    const fs::path tmp =
        fs::path(path).parent_path() / ("." + fs::path(path).filename().string() + ".kit-tmp");
    fs::remove_all(tmp, ec);
    std::string why;
    if (!saveKitFolder(*e_.kits.kit(), tmp.string(), why)) {
      fs::remove_all(tmp, ec);
      return fail(why);
    }
    for (const auto& entry : fs::directory_iterator(tmp, ec)) {
      std::string bytes;
      if (!readWholeFile(entry.path().string(), bytes, &why, kMaxSampleFileBytes)) {
        fs::remove_all(tmp, ec);
        return fail(why);
      }
      project.entries.push_back({"kit/" + entry.path().filename().string(), std::move(bytes)});
    }
    fs::remove_all(tmp, ec);
  }
  if (!extras.empty()) project.entries.push_back({"extras", encodeBeatExtras(extras)});
  project.entries.push_back({"export", projectExportText(e_.exporter.rememberedChoices())});
  for (const ProjectEntry& entry : project.entries) {
    if (!validProjectEntryName(entry.name))
      return fail("the kit's file " + quoted(entry.name) + " has a name a project cannot hold");
  }
  const std::string bytes = encodeProjectFile(project);
  std::string why;
  if (!writeFileAtomically(
          path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, &why))
    return fail(why);
  e_.lastFileName = path;
  e_.fileNameLabel.setCaption(path);
  return true;
}

bool ProjectCommands::openProject(const std::string& path) {
  ProjectRead read = readProject(path, e_.kits.mixerRate());
  if (!read.contents) {
    e_.platform.messageBox(read.error, kTitle);
    return false;
  }
  // Everything checked: apply.
  ProjectContents& project = *read.contents;
  e_.files.applySongWithExtras(project.song, project.extras, path);
  if (project.kit) e_.kits.adoptKit(std::move(project.kit), path);
  ExportChoices remembered = e_.exporter.rememberedChoices();
  remembered.source = project.choices.source;
  remembered.loops = project.choices.loops;
  remembered.format = project.choices.format;
  remembered.rate = project.choices.rate;
  e_.exporter.rememberChoices(remembered);
  return true;
}

}  // namespace ry
