// The command line: `rytmora [FILE]` opens the window (and the file), `rytmora render` writes a mix
// or a MIDI file without a display or a sound device, `--help` and `--version` print and leave.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "export/ExportChoices.h"

namespace ry {

struct RenderRequest {
  std::string input;   // .drm or .sng
  std::string output;  // .wav, .flac or .mid
  bool song = false;   // the input is a song file
  bool midi = false;   // the output is a MIDI file
  bool normalise = false;
  std::string kit;  // a user kit to play instead of the beat's own ("" keeps the beat's)
  ExportChoices choices;
};

struct CommandLine {
  enum class Action { kWindow, kHelp, kVersion, kRender, kUsageError };
  Action action = Action::kWindow;
  std::string openFile;           // kWindow: a pattern, song or project file to open, or ""
  bool openSong = false;          // kWindow: openFile is a song file
  std::vector<std::string> rest;  // kWindow: arguments left for the toolkit
  RenderRequest render;           // kRender
  std::string error;              // kUsageError: what is wrong
};

// args: the arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();
std::string helpText();
std::string versionText();

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileFault = 1;
inline constexpr int kExitUsage = 2;

// Runs `rytmora render`: reads the input with the window's checks (a fault goes to `err` in the
// window's words), renders and writes the output. `progress`: show a progress line on `err`.
// An output that is the input (through a link) is refused. SIGINT, SIGTERM and SIGHUP stop the
// render, remove its temporary file and end the program by the signal.
int runRender(const RenderRequest& request, std::ostream& err, bool progress);
// The render itself, without the signal handling; it stops when updates of its progress fail.
int renderToFile(const RenderRequest& request, std::ostream& err, bool progress);

}  // namespace ry
