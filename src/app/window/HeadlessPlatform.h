// A desktop without a display: for the command line, and for the offline copy of the window that
// exports play on. Messages go to a stream (or nowhere), dialogs are cancelled, settings are not
// kept, and progress shows as one line on a terminal.
#pragma once

#include <ostream>

#include "app/window/Platform.h"

namespace ry {

class HeadlessPlatform : public Platform {
 public:
  // messages: where message boxes are written, or nullptr to drop them.
  explicit HeadlessPlatform(std::ostream* messages = nullptr) : messages_(messages) {}

  // Progress is written to `out` as a line that rewrites itself; nullptr shows none.
  void showProgressOn(std::ostream* out) { progress_ = out; }

  void doEvents() override {}
  void setBusyPointer(bool) override {}
  void messageBox(const std::string& text, const std::string& title) override;
  void logLine(const std::string& line) override { messageBox(line, ""); }
  std::string openFileDialog(const FileFilter&, const std::string&, const std::string&) override {
    return "";
  }
  std::string saveFileDialog(const FileFilter&, const std::string&) override { return ""; }
  std::string readSetting(const std::string&, const std::string&, const std::string&,
                          const std::string& fallback) override {
    return fallback;
  }
  void popupMenu(MenuItem&) override {}
  void quit() override {}
  std::string programFolder() override;
  // Neither the command line nor the export's copy of the window keeps a session to recover, so
  // nothing is put off for later and there is no state folder.
  void callLater(int, std::function<void()>) override {}
  std::string stateFolder() override { return ""; }
  void beginProgress(const std::string& text) override;
  bool updateProgress(double fraction) override;
  void endProgress() override;

 private:
  std::ostream* messages_;
  std::ostream* progress_ = nullptr;
  std::string progressText_;
  int shownPercent_ = -1;
};

}  // namespace ry
