// Memory an undo step costs, with a song list of 16000 entries against one of 16 (the baseline, in
// the same process): heap bytes in use after 300 recorded grid clicks, per click. With the song
// list shared between steps, a step's cost does not depend on the list's length; the goal is at
// most 20 KB per edit with the long list.
#include <malloc.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/window/Edit.h"
#include "app/window/Platform.h"
#include "sound/AudioEngine.h"

namespace {

class BenchDesktop final : public ry::Platform {
 public:
  void doEvents() override {}
  void setBusyPointer(bool) override {}
  void messageBox(const std::string&, const std::string&) override {}
  std::string openFileDialog(const ry::FileFilter&, const std::string&,
                             const std::string&) override {
    return "";
  }
  std::string saveFileDialog(const ry::FileFilter&, const std::string&) override { return ""; }
  std::string readSetting(const std::string&, const std::string&, const std::string&,
                          const std::string& fallback) override {
    return fallback;
  }
  void popupMenu(ry::MenuItem&) override {}
  void quit() override {}
  std::string programFolder() override { return "."; }
  void callLater(int, std::function<void()>) override {}
  std::string stateFolder() override { return ""; }  // no recovery copy: undo alone is measured
};

std::size_t heapInUse() {
  return mallinfo2().uordblks;
}

// Bytes per recorded edit with a song list of `entries` entries.
double bytesPerEdit(int entries, int edits) {
  BenchDesktop desktop;
  const auto engine = ry::AudioEngine::offline(48000);
  ry::Edit edit(desktop, *engine);
  edit.shell.startUp();
  edit.channelSwitch[0].userClick();
  edit.storeButton.userClick();
  edit.slotButton[0].userClick();
  // The list as Open Song would leave it: filled outside the history, then taken as settled.
  edit.history.runUnrecorded([&] {
    for (int i = 0; i < entries; ++i) {
      edit.songList.addItem("000 a pattern name of some length " + std::to_string(i));
    }
  });
  edit.history.resync();
  const std::size_t before = heapInUse();
  for (int i = 0; i < edits; ++i) {
    const double x = 150.0 * (i % ry::kSteps) + 20;
    edit.gridRow[i % ry::kChannels].userMouseDown(ry::kLeftButton, x, 50);
    edit.gridRow[i % ry::kChannels].userMouseUp(ry::kLeftButton, x, 50);
  }
  const std::size_t after = heapInUse();
  return static_cast<double>(after - before) / edits;
}

}  // namespace

int main() {
  constexpr int kEdits = 300;
  const double shortSong = bytesPerEdit(16, kEdits);
  const double longSong = bytesPerEdit(16000, kEdits);
  std::printf("undo memory per recorded edit (%d grid clicks)\n\n", kEdits);
  std::printf("%-40s %10.0f bytes  %6.2fx\n", "song list of 16 entries (baseline)", shortSong, 1.0);
  std::printf("%-40s %10.0f bytes  %6.2fx  (goal: at most 20480)\n", "song list of 16000 entries",
              longSong, longSong / shortSong);
  return 0;
}
