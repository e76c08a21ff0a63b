// Help texts. Library versions are asked of the libraries at run time, so the About box names
// what the program really runs on; SDL also says what it was built against when that differs.
#include "app/window/HelpCommands.h"

#include <SDL.h>
#include <sndfile.h>

#include "BuildInfo.h"
#include "app/window/Edit.h"
#include "app/window/KeyMap.h"

namespace ry {

namespace {

std::string versionText(const SDL_version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::string sdlVersion() {
  SDL_version linked;
  SDL_GetVersion(&linked);
  SDL_version built;
  SDL_VERSION(&built);
  std::string text = versionText(linked);
  if (versionText(built) != text) text += " (built with " + versionText(built) + ")";
  return text;
}

// sf_version_string() reads "libsndfile-1.2.0"; the name is shown in its own column.
std::string sndfileVersion() {
  std::string text = sf_version_string();
  const std::string prefix = "libsndfile-";
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace

std::vector<LibraryVersion> HelpCommands::libraries() const {
  std::vector<LibraryVersion> all = {{"SDL", sdlVersion()}, {"libsndfile", sndfileVersion()}};
  all.insert(all.end(), viewLibraries_.begin(), viewLibraries_.end());
  return all;
}

void HelpCommands::showGettingStarted() {
  // The controls are named by what the window shows, read off the controls themselves.
  const std::string t = "\"" + e_.rulerLabel[9].caption() + "\"";
  const std::string play = "\"" + e_.playButton.caption() + "\"";
  const std::string store = "\"" + e_.storeButton.caption() + "\"";
  const std::vector<InformationRow> rows = {
      {"1.", "Each row under \"" + e_.soundsTitle.caption() +
                 "\" is a channel with its sound; pick another in its chooser if you like."},
      {"2.", "Tick the channel's box in column " + t + ": it is on, and " + play + " and " + store +
                 " can be pressed."},
      {"3.", "Click cells of the channel's row to set steps (red dots); click again to clear."},
      {"4.", "Press " + play +
                 " or Space (Space plays and stops wherever the focus is; Enter "
                 "presses a focused button or ticks a focused box) to hear the beat; the slider "
                 "above \"" +
                 e_.bpmTitle.caption() + "\" sets the tempo."},
      {"5.", "Press " + store + " and then a slot button to keep the pattern; File > \"" +
                 e_.savePatternItem.caption() + "\" writes it to a file."},
  };
  e_.platform.showInformation("Getting Started", "A first beat in five steps", rows);
}

void HelpCommands::showKeyboardShortcuts() {
  std::vector<InformationRow> rows;
  for (const ShortcutRow& row : keyboardShortcuts(e_)) rows.push_back({row.keys, row.action});
  e_.platform.showInformation("Keyboard Shortcuts", "Keys of the Rytmora window", rows);
}

void HelpCommands::showAbout() {
  std::vector<InformationRow> rows = {{"Version", kProgramVersion}, {"Licence", kProgramLicence}};
  for (const LibraryVersion& library : libraries()) rows.push_back({library.name, library.version});
  e_.platform.showInformation("About Rytmora",
                              std::string("Rytmora ") + kProgramVersion +
                                  ": a drum machine with an eight-channel step sequencer",
                              rows);
}

}  // namespace ry
