// Projects through the window. The kit travels as the folder "Save Kit As..." writes; on opening
// it is unpacked into a folder of its own and loaded from there like any kit folder, paths
// checked as for any kit.
#include "app/ProjectCommands.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "app/Edit.h"
#include "export/ExportChoices.h"
#include "files/AtomicFile.h"
#include "files/FileDialogs.h"
#include "files/KitLoader.h"
#include "files/KitReaders.h"
#include "files/ProjectFile.h"
#include "files/SongFile.h"

namespace fs = std::filesystem;

namespace ry {

namespace {
const char* const kTitle = "Rytmora";
const char* const kProjectKitOrigin = "project";

// Wraps a name in double quotes for messages, with no escaping: beat.rytmora-project becomes
// "beat.rytmora-project".
std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// Writes the four export choices as one "key value" line each, every line ending in a newline,
// which is the form exportChoicesOf reads back.
std::string exportText(const ExportChoices& choices) {
  const ExportChoiceText t = choicesToText(choices);
  return "source " + t.source + "\nloops " + t.loops + "\nformat " + t.format + "\nrate " + t.rate +
         "\n";
}

// Reads lines of the form "key value", split at the first space, so a value may itself hold
// spaces. Lines without a space and unknown keys are skipped, and a repeated key keeps its last
// value. A last line with no newline is still read, because nl falls back to the text's end. For
// "source song\nloops 2" only source and loops are set; the rest stay as ExportChoiceText leaves
// them.
ExportChoices exportChoicesOf(const std::string& text) {
  ExportChoiceText t;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(at, nl - at);
    at = nl + 1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "source") t.source = value;
    if (key == "loops") t.loops = value;
    if (key == "format") t.format = value;
    if (key == "rate") t.rate = value;
  }
  return choicesFromText(t);  // anything unreadable falls back to the default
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
  // Every failure shows one message naming the project and the reason, and makes saveProject
  // return false.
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
    // The kit is first written to a hidden folder beside the target, such as
    // /a/.beat.rytmora-project.kit-tmp for /a/beat.rytmora-project. It is cleared beforehand so
    // leftovers of an earlier attempt are not packed, and it is removed again on every way out of
    // this block.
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
  project.entries.push_back({"export", exportText(e_.exporter.rememberedChoices())});
  // All names are checked before anything is encoded or written, so a name the project format
  // refuses leaves the file on disk untouched.
  for (const ProjectEntry& entry : project.entries) {
    if (!validProjectEntryName(entry.name))
      return fail("the kit's file " + quoted(entry.name) + " has a name a project cannot hold");
  }
  const std::string bytes = encodeProjectFile(project);
  std::string why;
  if (!writeFileAtomically(
          path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, &why))
    return fail(why);
  // The remembered file name and its label change only after the write has succeeded.
  e_.lastFileName = path;
  e_.fileNameLabel.setCaption(path);
  return true;
}

// The folder's name joins the project's stem and a zero-padded hex hash of its whole bytes, such
// as groove-<16 hex digits>. It goes under the state folder's "projects", or under the system temp
// folder's "rytmora-projects" when there is no state folder. Projects with the same name but
// different bytes therefore land in different folders unless their hashes collide.
std::string ProjectCommands::unpackFolder(const std::string& path, const std::string& bytes) const {
  const std::string state = e_.platform.stateFolder();
  const fs::path base =
      state.empty() ? fs::temp_directory_path() / "rytmora-projects" : fs::path(state) / "projects";
  const std::size_t hash = std::hash<std::string>{}(bytes);
  char tag[20];
  std::snprintf(tag, sizeof tag, "%016zx", hash);
  return (base / (fs::path(path).stem().string() + "-" + tag)).string();
}

// Checks the file, its project form, its song, its extras and its kit, in that order. Nothing is
// applied until all have passed, so a refused project leaves the editor as it was.
bool ProjectCommands::openProject(const std::string& path) {
  const auto fail = [&](const std::string& headline, const std::string& why) {
    e_.platform.messageBox(headline + "\n" + why + ".", kTitle);
    return false;
  };
  // The same headline serves every failure of content; only the reason after it differs.
  const std::string damaged = quoted(path) + " is not a Rytmora project, or it is damaged.";
  std::string bytes, why;
  if (!readWholeFile(path, bytes, &why, kMaxProjectBytes))
    return fail("Could not open the project " + quoted(path) + ".", why);
  Parsed<ProjectFile> project = decodeProjectFile(bytes);
  if (!project.value) return fail(damaged, project.error);
  const ProjectEntry* songEntry = project.value->find("song");
  const auto song = decodeSongFile(
      {reinterpret_cast<const std::uint8_t*>(songEntry->bytes.data()), songEntry->bytes.size()});
  if (!song.value) return fail(damaged, "its song: " + song.error);
  BeatExtras extras;
  if (const ProjectEntry* e = project.value->find("extras")) {
    Parsed<BeatExtras> parsed = decodeBeatExtras(e->bytes);
    if (!parsed.value) return fail(damaged, "what goes beside its song: " + parsed.error);
    extras = std::move(*parsed.value);
  }
  // The kit: unpacked and loaded before anything is applied.
  std::shared_ptr<const KitSet> kit;
  std::string kitFolder;
  // A kit is unpacked only when the project holds the kit's main file under "kit/"; other "kit/"
  // entries alone do not trigger it.
  if (project.value->find(std::string("kit/") + kKitFileName)) {
    kitFolder = unpackFolder(path, bytes);
    std::error_code ec;
    fs::create_directories(kitFolder, ec);
    if (ec) return fail("Could not unpack the kit of " + quoted(path) + ".", ec.message());
    for (const ProjectEntry& e : project.value->entries) {
      if (e.name.rfind("kit/", 0) != 0) continue;
      // substr(4) drops the "kit/" prefix, so "kit/snare.wav" is written as <kitFolder>/snare.wav.
      const std::string file = (fs::path(kitFolder) / e.name.substr(4)).string();
      if (!writeFileAtomically(
              file, {reinterpret_cast<const std::uint8_t*>(e.bytes.data()), e.bytes.size()},
              &why)) {
        fs::remove_all(kitFolder, ec);
        return fail("Could not unpack the kit of " + quoted(path) + ".", why);
      }
    }
    KitLoadResult loaded = loadKit(kitFolder, e_.kits.mixerRate());
    if (!loaded.kit) {
      fs::remove_all(kitFolder, ec);  // nothing of a refused project is kept
      return fail(damaged, "its kit: " + loaded.error);
    }
    kit = std::move(loaded.kit);
  }
  // Without an "export" entry the empty text is parsed, which yields the defaults.
  const ExportChoices choices =
      exportChoicesOf(project.value->find("export") ? project.value->find("export")->bytes : "");

  // Everything checked: apply. The kit section is the project's own; the others go as they are.
  BeatExtras others;
  // The project's own "kit" section is left out, since the kit is adopted from the unpacked folder
  // instead.
  for (const ExtrasSection& s : extras.sections) {
    if (s.name != "kit") others.put(s);
  }
  e_.files.applySongWithExtras(*song.value, others, path);
  if (kit) e_.kits.adoptKit(std::move(kit), kitFolder);
  // Only the four saved fields replace the remembered ones; any other remembered choice stays as
  // it was.
  ExportChoices remembered = e_.exporter.rememberedChoices();
  remembered.source = choices.source;
  remembered.loops = choices.loops;
  remembered.format = choices.format;
  remembered.rate = choices.rate;
  e_.exporter.rememberChoices(remembered);
  return true;
}

}  // namespace ry
