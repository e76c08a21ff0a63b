// The desktop services of the program (dialogs, message box, settings, busy pointer, pop-up
// menus) realised with Qt. Dialogs are owned by the main window once it is set.
#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <memory>

#include "app/window/Platform.h"

namespace ry {

class QtPlatform : public Platform {
 public:
  // The window that owns dialogs and menus; until set they have no owner.
  void setOwner(QWidget* owner) { owner_ = owner; }

  void doEvents() override;
  void setBusyPointer(bool busy) override;
  void messageBox(const std::string& text, const std::string& title) override;
  void logLine(const std::string& line) override;
  void showInformation(const std::string& title, const std::string& heading,
                       const std::vector<InformationRow>& rows) override;
  std::string openFileDialog(const FileFilter& filter, const std::string& title,
                             const std::string& initialFolder) override;
  std::string saveFileDialog(const FileFilter& filter, const std::string& defaultName) override;
  std::string readSetting(const std::string& application, const std::string& section,
                          const std::string& key, const std::string& fallback) override;
  void popupMenu(MenuItem& menu) override;
  void quit() override;
  std::string programFolder() override;
  void callLater(int milliseconds, std::function<void()> action) override;
  std::string stateFolder() override;
  void writeSetting(const std::string& application, const std::string& section,
                    const std::string& key, const std::string& value) override;
  std::optional<std::string> askText(const std::string& title, const std::string& prompt,
                                     const std::string& initial) override;
  bool askYesNo(const std::string& text, const std::string& title) override;
  std::optional<int> chooseItem(const std::string& title, const std::string& prompt,
                                const std::vector<std::string>& items) override;
  bool exportChoicesDialog(ExportChoices& choices, bool withFormat) override;
  void showGrooveWindow(GrooveCommands& grooves) override;
  bool audioMidiDialog(AudioMidiChoice& choice, MidiControl& midi) override;
  std::optional<int> installedKitsDialog(InstalledKits& kits) override;
  void setWindowCaption(const std::string& caption) override;
  void beginProgress(const std::string& text) override;
  void beginBackgroundProgress(const std::string& text) override;
  bool updateProgress(double fraction) override;
  void endProgress() override;

 private:
  QPointer<QWidget> owner_;
  QObject timers_;  // delayed actions die with the platform
  int busyDepth_ = 0;
  std::unique_ptr<QProgressDialog> progress_;
  QPointer<QWidget> grooveWindow_;  // one, made at its first opening
};

// A file dialog's name filter, "description (patterns)", from a description/pattern pair whose
// description may already end with its patterns in brackets.
QString nameFilterOf(const FileFilter& filter);

}  // namespace ry
