// What undo and the recovery copy cost the window's thread, the thread that runs the step clock.
// Each figure is the median of many runs, set against a baseline measured in the same process:
// the same edit made without the history (the bare handler), and the recovery copy written on
// the window's thread as a plain save would. The step clock can absorb a window-thread delay up
// to the mixer's scheduling latency (30 ms) without moving an onset; the last column says how
// much of that an edit takes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/session/EditorSnapshot.h"
#include "app/window/Edit.h"
#include "app/window/HiResTimer.h"
#include "app/window/Platform.h"
#include "files/AtomicFile.h"
#include "files/RecoveryFile.h"
#include "sound/AudioEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  void callLater(int, std::function<void()> action) override { due.push_back(std::move(action)); }
  std::string stateFolder() override { return state; }

  std::vector<std::function<void()>> due;
  std::string state;
};

// Median microseconds of `runs` calls.
double medianMicros(int runs, const std::function<void()>& f) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[static_cast<std::size_t>(runs / 2)];
}

// Every slot stored with a long name and a song list of 64 entries: the largest snapshot the
// user can make short of huge file names.
void fillEverything(ry::Edit& e) {
  for (int c = 0; c < ry::kChannels; ++c) {
    e.channelSwitch[c].userClick();
    for (int s = 0; s < ry::kSteps; s += 2) {
      e.gridRow[c].userMouseDown(ry::kLeftButton, 150.0 * s + 10, 50);
      e.gridRow[c].userMouseUp(ry::kLeftButton, 150.0 * s + 10, 50);
    }
  }
  for (int s = 0; s < ry::kSlots; ++s) {
    e.storeButton.userClick();
    e.slotButton[s].userClick();
    e.patternNameBox.userType('x', std::string(40, static_cast<char>('a' + s)));
    e.patternNameBox.userLostFocus();
    for (int k = 0; k < 4; ++k) e.addButton.userClick();
  }
}

void row(const char* what, double micros, double baseline) {
  std::printf("%-58s %9.3f us  %7.2fx  %6.3f%% of 30 ms\n", what, micros, micros / baseline,
              micros / 300.0);
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / "rytmora-bench-undo";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);

  BenchDesktop desktop;
  desktop.state = folder.string();
  const auto engine = ry::AudioEngine::offline(48000);
  ry::Edit edit(desktop, *engine);
  edit.shell.startUp();
  fillEverything(edit);

  constexpr int kRuns = 2000;
  // The baseline: the grid's own toggle, as the click handler runs it without the history.
  const double bare = medianMicros(kRuns, [&] { edit.grid.toggleStep(3, 225, 1); });
  const double recorded = medianMicros(kRuns, [&] {
    edit.gridRow[3].userMouseDown(ry::kLeftButton, 160, 50);
    edit.gridRow[3].userMouseUp(ry::kLeftButton, 160, 50);
  });
  const double snapshot = medianMicros(kRuns, [&] { (void)ry::takeSnapshot(edit); });
  const double undoRedo = medianMicros(kRuns,
                                       [&] {
                                         edit.undoItem.userClick();
                                         edit.redoItem.userClick();
                                       }) /
                          2;
  const double clearGridUndo = medianMicros(kRuns / 4, [&] {
    edit.clearGridButton.userClick();
    edit.undoItem.userClick();
  });

  // The tick path: the timer's event as wired (outside the history, a resync at each pass's end)
  // against the clock's own tick, playing all eight channels at the fastest tempo.
  edit.tempoSlider.setValue(350);
  edit.playButton.userClick();
  ry::HiResTimer::TimePoint now{};
  const auto tickFor = [&](const std::function<void(ry::HiResTimer::TimePoint)>& tick) {
    return medianMicros(200,
                        [&] {
                          for (int i = 0; i < 150 * ry::kSteps;
                               ++i) {  // one whole pass, 4800 ticks
                            now += std::chrono::milliseconds(1);
                            tick(now);
                          }
                        }) /
           (150.0 * ry::kSteps);
  };
  const double bareTick = tickFor([&](ry::HiResTimer::TimePoint t) { edit.clock.tick(t); });
  const double wiredTick = tickFor(edit.stepTimer.onTick);
  edit.playButton.userClick();

  // The recovery copy: what the window's thread does (snapshot, encode, hand over) against
  // writing the same bytes there and then through the atomic save.
  const std::string path = edit.recovery.currentPath();
  const double handOver = medianMicros(200, [&] {
    edit.gridRow[4].userMouseDown(ry::kLeftButton, 160, 50);
    edit.gridRow[4].userMouseUp(ry::kLeftButton, 160, 50);
    auto due = std::move(desktop.due);
    desktop.due.clear();
    for (auto& f : due) f();
  });
  edit.recovery.flush();
  const auto bytes = ry::encodeRecoveryFile(ry::takeSnapshot(edit));
  const double inline_ = medianMicros(200, [&] { ry::writeFileAtomically(path, bytes); });

  std::printf("undo history and recovery copy, with all 16 slots stored and 64 list entries\n");
  std::printf("(recovery copy %zu bytes; history holds %zu steps)\n\n", bytes.size(),
              edit.history.undoCount());
  std::printf("%-58s %9s     %7s  %s\n", "", "median", "ratio", "share of the clock's slack");
  row("grid toggle without the history (baseline)", bare, bare);
  row("grid click recorded as an undo step", recorded, bare);
  row("snapshot of the whole editor", snapshot, bare);
  row("undo or redo of a grid step", undoRedo, bare);
  row("Clear Grid and its undo", clearGridUndo, bare);
  std::printf("\n");
  row("a clock tick, the clock's own (baseline)", bareTick, bareTick);
  row("a clock tick as the timer's event runs it", wiredTick, bareTick);
  std::printf("\n");
  row("recovery copy written on the window thread (baseline)", inline_, inline_);
  row("grid click + recovery copy handed to its own thread", handOver, inline_);
  edit.recovery.flush();
  std::filesystem::remove_all(folder);
  return 0;
}
