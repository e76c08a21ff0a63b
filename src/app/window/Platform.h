// What the program needs from the desktop, as one small interface: the Qt view implements it,
// tests script it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/midi/AudioMidiSettings.h"
#include "export/ExportChoices.h"

namespace ry {

class GrooveCommands;
class InstalledKits;
class MidiControl;

class MenuItem;

// One description/pattern pair of a file dialog's type list.
struct FileFilter {
  std::string description;
  std::string pattern;
};

// One row of an information window: a name and its value (a key and what it does).
struct InformationRow {
  std::string name;
  std::string value;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Lets pending window events run (timer ticks, clicks) inside a handler.
  virtual void doEvents() = 0;

  // The hourglass on the whole screen.
  virtual void setBusyPointer(bool busy) = 0;

  // A modal message with an OK button.
  virtual void messageBox(const std::string& text, const std::string& title) = 0;

  // A modal window of information (the Help menu's): a heading over rows of two columns. Without
  // a window of its own it is a message box holding the same text.
  virtual void showInformation(const std::string& title, const std::string& heading,
                               const std::vector<InformationRow>& rows) {
    std::string text = heading + "\n";
    for (const InformationRow& row : rows) text += "\n" + row.name + "\t" + row.value;
    messageBox(text, title);
  }

  // The raw dialogs. Open accepts only an existing file; save needs an existing folder and asks
  // no overwrite question. Both return the chosen full path, or "" when cancelled.
  virtual std::string openFileDialog(const FileFilter& filter, const std::string& title,
                                     const std::string& initialFolder) = 0;
  virtual std::string saveFileDialog(const FileFilter& filter, const std::string& defaultName) = 0;

  // The per-user settings store; returns `fallback` when the key is not set.
  virtual std::string readSetting(const std::string& application, const std::string& section,
                                  const std::string& key, const std::string& fallback) = 0;

  // Opens a menu as a pop-up at the mouse pointer; returns when it closes.
  virtual void popupMenu(MenuItem& menu) = 0;

  // Ends the program at once.
  virtual void quit() = 0;

  // The folder of the executable, without a trailing path separator.
  virtual std::string programFolder() = 0;

  // Runs `action` once on the window's thread, between events, after about `milliseconds`.
  virtual void callLater(int milliseconds, std::function<void()> action) = 0;

  // The user's folder for state kept between runs ($XDG_STATE_HOME, else ~/.local/state),
  // without a trailing separator; "" when there is none.
  virtual std::string stateFolder() = 0;
  // One line for the program's log (standard error, for whoever started it from a terminal):
  // what went wrong that the window does not show, such as sounds that started late.
  virtual void logLine(const std::string& /*line*/) {}

  // The export commands' services. Each has a headless default (nothing kept, No, cancelled, no
  // progress shown), so a desktop without them still runs the rest of the program.

  // Writes one value of the per-user settings store.
  virtual void writeSetting(const std::string& /*application*/, const std::string& /*section*/,
                            const std::string& /*key*/, const std::string& /*value*/) {}

  // A modal question with a line to type in, filled with `initial`; nothing when cancelled.
  virtual std::optional<std::string> askText(const std::string& /*title*/,
                                             const std::string& /*prompt*/,
                                             const std::string& /*initial*/) {
    return std::nullopt;
  }

  // A modal choice of one of `items` (at least one), the first preselected; its index, or nothing
  // when cancelled. Without a dialog the first is taken.
  virtual std::optional<int> chooseItem(const std::string& /*title*/, const std::string& /*prompt*/,
                                        const std::vector<std::string>& /*items*/) {
    return 0;
  }

  // A modal question with Yes and No buttons; true for Yes.
  virtual bool askYesNo(const std::string& /*text*/, const std::string& /*title*/) { return false; }

  // The export dialog, shown with `choices`: what to export and, with `withFormat`, the sample
  // format and rate. Returns false when cancelled; otherwise `choices` holds the user's.
  // Shows the Groove window, which edits through `grooves` and stays open beside the window.
  virtual void showGrooveWindow(GrooveCommands& /*grooves*/) {}
  virtual bool exportChoicesDialog(ExportChoices& /*choices*/, bool /*withFormat*/) {
    return false;
  }

  // Audio & MIDI, shown with `choice` (the output and its JACK ports) and `midi` (MIDI learn and
  // the note map, which the dialog changes as the user goes). Returns false when cancelled;
  // otherwise `choice` holds the user's.
  virtual bool audioMidiDialog(AudioMidiChoice& /*choice*/, MidiControl& /*midi*/) { return false; }

  // Kit > Installed Kits: the kits `kits` found, each with its instruments to preview. The index
  // of the kit chosen to load, or nothing when cancelled.
  virtual std::optional<int> installedKitsDialog(InstalledKits& /*kits*/) { return std::nullopt; }

  // The window's title changed (it names the kit in use).
  virtual void setWindowCaption(const std::string& /*caption*/) {}

  // Progress of long work, shown once it has lasted a moment. updateProgress takes the part done
  // (0..1), lets pending events run, and returns false once the user has asked to cancel.
  virtual void beginProgress(const std::string& /*text*/) {}
  virtual bool updateProgress(double /*fraction*/) { return true; }
  virtual void endProgress() {}
  // Progress of work on another thread (a kit loading): the window stays usable meanwhile, so
  // the progress shows without holding the window; updateProgress and endProgress as above.
  virtual void beginBackgroundProgress(const std::string& text) { beginProgress(text); }
};

}  // namespace ry
