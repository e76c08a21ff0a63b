// A scripted desktop for tests: dialogs answer from queues, message boxes are recorded, pending
// events run a hook the test sets.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/window/Platform.h"
#include "app/window/controls/MenuItem.h"

namespace ry::test {

class FakePlatform : public Platform {
 public:
  void doEvents() override {
    ++doEventsCalls;
    if (onDoEvents) onDoEvents();
  }
  void setBusyPointer(bool busy) override { busyLog.push_back(busy); }
  void messageBox(const std::string& text, const std::string& title) override {
    messages.push_back(text);
    titles.push_back(title);
  }
  std::string openFileDialog(const FileFilter& filter, const std::string& title,
                             const std::string& initialFolder) override {
    openFolders.push_back(initialFolder);
    openFilters.push_back(filter);
    openTitles.push_back(title);
    return next(openAnswers);
  }
  std::string saveFileDialog(const FileFilter& filter, const std::string&) override {
    saveFilters.push_back(filter);
    return next(saveAnswers);
  }
  std::string readSetting(const std::string& application, const std::string& section,
                          const std::string& key, const std::string& fallback) override {
    const auto it = settings.find(application + "/" + section + "/" + key);
    return it == settings.end() ? fallback : it->second;
  }
  void popupMenu(MenuItem& menu) override {
    ++popups;
    if (popupChoice >= 0 && popupChoice < static_cast<int>(menu.items().size())) {
      menu.items()[popupChoice]->userClick();
    }
  }
  void quit() override { ++quits; }
  std::string programFolder() override { return folder; }
  void callLater(int milliseconds, std::function<void()> action) override {
    timers.push_back({milliseconds, std::move(action)});
  }
  std::string stateFolder() override { return state; }
  bool audioMidiDialog(AudioMidiChoice& choice, MidiControl&) override {
    ++audioMidiDialogs;
    if (!audioMidiAnswer) return false;
    choice = *audioMidiAnswer;
    return true;
  }
  void logLine(const std::string& line) override { logLines.push_back(line); }
  // Installed Kits: the test looks at the dialog's model and answers (unset: cancelled).
  std::optional<int> installedKitsDialog(InstalledKits& kits) override {
    ++installedKitsDialogs;
    return installedKitsAnswer ? installedKitsAnswer(kits) : std::nullopt;
  }
  std::function<std::optional<int>(InstalledKits&)> installedKitsAnswer;
  int installedKitsDialogs = 0;

  // Runs the delayed actions asked for so far (not those they ask for in turn).
  int runTimers() {
    auto due = std::move(timers);
    timers.clear();
    for (auto& t : due) t.action();
    return static_cast<int>(due.size());
  }
  void writeSetting(const std::string& application, const std::string& section,
                    const std::string& key, const std::string& value) override {
    settings[application + "/" + section + "/" + key] = value;
  }
  std::optional<int> chooseItem(const std::string& title, const std::string& prompt,
                                const std::vector<std::string>& items) override {
    choices.push_back({title, prompt, items});
    return chooseAnswer;
  }
  bool askYesNo(const std::string& text, const std::string& title) override {
    questions.push_back(text);
    titles.push_back(title);
    return yesNoAnswers.empty() ? false : nextBool(yesNoAnswers);
  }
  // Shows the choices the program offers; answers with `exportAnswer` applied to them, or cancels.
  void showGrooveWindow(GrooveCommands&) override { ++grooveWindowsShown; }
  bool exportChoicesDialog(ExportChoices& choices, bool withFormat) override {
    shownExportChoices.push_back(choices);
    exportDialogWithFormat.push_back(withFormat);
    if (!exportAnswer) return false;
    exportAnswer(choices);
    return true;
  }
  std::optional<std::string> askText(const std::string& title, const std::string& prompt,
                                     const std::string& initial) override {
    textQuestions.push_back({title, prompt, initial});
    if (textAnswers.empty()) return std::nullopt;
    std::optional<std::string> a = textAnswers.front();
    textAnswers.pop_front();
    return a;
  }
  void beginProgress(const std::string& text) override { progressLog.push_back("begin " + text); }
  // Lets pending events run, as the Qt progress dialog does.
  bool updateProgress(double fraction) override {
    progressFractions.push_back(fraction);
    if (onDoEvents) onDoEvents();
    return !(cancelProgressAt >= 0 && fraction >= cancelProgressAt);
  }
  void endProgress() override { progressLog.push_back("end"); }

  std::function<void()> onDoEvents;
  int doEventsCalls = 0;
  std::vector<bool> busyLog;
  std::vector<std::string> messages, titles, logLines;
  std::deque<std::string> openAnswers, saveAnswers;
  std::vector<FileFilter> openFilters, saveFilters;
  std::vector<std::string> openTitles;
  std::vector<std::string> openFolders;  // where each open dialog started
  std::map<std::string, std::string> settings;
  // What Audio & MIDI answers: nothing is Cancel.
  std::optional<AudioMidiChoice> audioMidiAnswer;
  int audioMidiDialogs = 0;
  int popupChoice = -1;  // the item a pop-up menu picks; -1 closes it without a choice
  int popups = 0;
  int quits = 0;
  std::string folder = "/opt/rytmora/bin";
  struct Timer {
    int milliseconds;
    std::function<void()> action;
  };
  std::vector<Timer> timers;
  std::string state;  // "" keeps no state between runs
  std::vector<std::string> questions;
  struct TextQuestion {
    std::string title, prompt, initial;
  };
  std::vector<TextQuestion> textQuestions;
  std::deque<std::optional<std::string>> textAnswers;  // none left, or nullopt: cancelled
  std::deque<bool> yesNoAnswers;                       // none left: No
  struct Choice {
    std::string title, prompt;
    std::vector<std::string> items;
  };
  std::vector<Choice> choices;          // every list offered by chooseItem
  std::optional<int> chooseAnswer = 0;  // nullopt: cancelled
  int grooveWindowsShown = 0;
  std::function<void(ExportChoices&)> exportAnswer;  // unset: the dialog is cancelled
  std::vector<ExportChoices> shownExportChoices;
  std::vector<bool> exportDialogWithFormat;
  std::vector<std::string> progressLog;
  std::vector<double> progressFractions;
  double cancelProgressAt = -1;  // the user presses Cancel once this part is done

 private:
  static bool nextBool(std::deque<bool>& answers) {
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  static std::string next(std::deque<std::string>& answers) {
    if (answers.empty()) return "";
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace ry::test
