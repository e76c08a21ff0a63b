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
#include "files/KitSection.h"
#include "files/MessageText.h"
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

std::string projectOutsideFilesQuestion(const std::vector<std::string>& files,
                                        const std::string& beatPath) {
  const std::string where =
      beatPath.empty() ? std::string("the kit's folder")
                       : "the folder of " + quotedForMessage(beatPath, 200) + " and the kit's";
  return "These sounds come from outside " + where +
         ", and the project will hold a copy of each:" + fileListForMessage(files) +
         "\n\nSave the project with them?";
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
  // Sounds the user brought in from elsewhere travel in the project too: asked before anything
  // changes, so that a "no" leaves all as it was.
  if (const std::vector<std::string> outside = e_.kits.soundsFromOutside(e_.lastFileName);
      !outside.empty() &&
      !e_.platform.askYesNo(projectOutsideFilesQuestion(outside, e_.lastFileName), kTitle))
    return false;
  ProjectFile project;
  // The pattern Play plays when the song list is empty, before the song's bytes are taken (which
  // recalls every stored slot in turn).
  const int current = e_.currentSlot;
  const bool currentStored =
      current >= 0 && current < kSlots && e_.patternSlots[current].stored == kTrue;
  const std::vector<std::uint8_t> song = e_.files.songBytes();
  project.entries.push_back({"song", std::string(song.begin(), song.end())});
  BeatExtras extras = e_.files.extrasOfEditor(BeatFileKind::kSong);
  if (currentStored) extras.put(currentPatternSection(current));
  if (e_.kits.kit()) {
    extras.put(
        {"kit", {"name " + e_.kits.kit()->name, std::string("origin ") + kProjectKitOrigin}});
    // The kit as "Save Kit As..." writes it, from the sounds in memory, file by file.
    std::string why;
    if (!kitFolderFiles(
            *e_.kits.kit(),
            [&project](KitFolderFile&& file, std::string&) {
              project.entries.push_back({"kit/" + file.name, std::move(file.bytes)});
              return true;
            },
            why))
      return fail(why);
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
  // With no song list, Play plays the editor: the project's current pattern goes there.
  if (e_.songList.listCount() == 0) {
    if (const int slot = projectCurrentSlot(project.song, project.extras); slot >= 0)
      e_.slotButton[slot].click();
  }
  ExportChoices remembered = e_.exporter.rememberedChoices();
  remembered.source = project.choices.source;
  remembered.loops = project.choices.loops;
  remembered.format = project.choices.format;
  remembered.rate = project.choices.rate;
  e_.exporter.rememberChoices(remembered);
  return true;
}

}  // namespace ry
