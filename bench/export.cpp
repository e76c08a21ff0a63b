// Export speed and memory, each against a baseline run in this process:
// - `rytmora render` of an eight-channel 8-s pattern to 44.1 kHz 16-bit WAV, the whole process
//   (start, read, render, write, exit), against `rytmora --version` (the bare start and exit),
//   into the temporary folder and into memory (/dev/shm);
//   the goal is at most 31 ms, a tenth of the comparison figure in the issue;
// - a song of 16 slots exported at 48 kHz stereo float, in audio seconds per second of work
//   (the real-time factor; goal at least 500);
// - the peak resident memory of `rytmora render` (goal at most 20 MB) against `rytmora --version`.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/window/Edit.h"
#include "app/window/HeadlessPlatform.h"
#include "export/MixExport.h"
#include "sound/AudioEngine.h"

extern char** environ;

namespace {

constexpr int kRuns = 9;

struct Run {
  double seconds = 0;
  double maxRssMb = 0;
  int status = -1;
};

Run runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The median time and the largest peak memory of kRuns runs.
Run measure(const std::vector<std::string>& args) {
  std::vector<Run> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(runProgram(args));
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  Run median = runs[kRuns / 2];
  for (const Run& r : runs) {
    median.maxRssMb = std::max(median.maxRssMb, r.maxRssMb);
    if (r.status != 0) median.status = r.status;
  }
  return median;
}

// Eight channels, each with its own sound, volume, pan and pitch and a busy line of steps.
void buildBeat(ry::Edit& e) {
  const int sounds[ry::kChannels] = {0, 5, 8, 9, 13, 16, 17, 18};
  for (int c = 0; c < ry::kChannels; ++c) {
    e.soundChooser[c].setListIndex(sounds[c]);
    e.channelSwitch[c].setValue(1);
    for (int s = c % 3; s < 32; s += 2 + c % 3) {
      e.grid.toggleStep(c, static_cast<std::int16_t>(150 * s + 75), s);
    }
    e.volumeSlider[c].setValue(-300 * c - 600);
    e.panSlider[c].setValue((c % 5 - 2) * 4000);
    e.pitchSlider[c].setValue(6000 + 300 * c);
  }
}

// The beat in all sixteen slots at tempos from 100 to 175 BPM, each slot once in the song list.
void buildSong(ry::Edit& e) {
  for (int s = 0; s < ry::kSlots; ++s) {
    e.tempoSlider.setValue(200 + 10 * s);
    e.storeButton.click();
    e.slotButton[s].click();
    e.addButton.click();
  }
}

}  // namespace

int main() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("rytmora-bench-export-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string beat = (folder / "beat.drm").string();
  const std::string out = (folder / "beat.wav").string();

  ry::HeadlessPlatform platform;
  auto engine = ry::AudioEngine::offline();
  ry::Edit edit(platform, *engine);
  edit.shell.startUp();
  buildBeat(edit);
  edit.files.writePattern(beat);

  const std::string program = RYTMORA_PROGRAM;
  const Run version = measure({program, "--version"});
  const Run render = measure({program, "render", beat, "-o", out});
  if (version.status != 0 || render.status != 0) {
    std::printf("rytmora failed: --version %d, render %d\n", version.status, render.status);
    return 1;
  }
  std::printf("rytmora render, 8-channel 8-s pattern to 44.1 kHz 16-bit WAV, whole process:\n");
  std::printf("  %.1f ms (median of %d); rytmora --version %.1f ms; render / --version = %.2f\n",
              render.seconds * 1e3, kRuns, version.seconds * 1e3, render.seconds / version.seconds);
  std::printf("  %.0fx real time; goal at most 31 ms: %s\n", 8.0 / render.seconds,
              render.seconds <= 0.031 ? "met" : "NOT met");
  // The same into memory, where writing the file costs next to nothing: how much of the time is
  // the disk's.
  const std::filesystem::path memory("/dev/shm");
  std::error_code ec;
  if (std::filesystem::is_directory(memory, ec)) {
    const std::string inMemory =
        (memory / ("rytmora-bench-" + std::to_string(getpid()) + ".wav")).string();
    const Run shm = measure({program, "render", beat, "-o", inMemory});
    std::filesystem::remove(inMemory, ec);
    std::printf("  the same into /dev/shm: %.1f ms; render / --version = %.2f\n", shm.seconds * 1e3,
                shm.seconds / version.seconds);
  }
  std::printf(
      "peak memory of rytmora render: %.1f MB; rytmora --version %.1f MB; goal at most 20 MB: %s\n",
      render.maxRssMb, version.maxRssMb, render.maxRssMb <= 20.0 ? "met" : "NOT met");

  buildSong(edit);
  ry::ExportChoices song;
  song.source = ry::ExportSource::kSong;
  song.format = ry::SampleFormat::kWavFloat;
  song.rate = 48000;
  double best = 1e9;
  std::int64_t frames = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const ry::MixExportResult result =
        ry::exportMix(ry::beatOf(edit), song, (folder / "song.wav").string());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.written) {
      std::printf("song export failed: %s\n", result.error.c_str());
      return 1;
    }
    frames = result.mix.frames;
    best = std::min(best, seconds);
  }
  const double audioSeconds = static_cast<double>(frames) / song.rate;
  std::printf(
      "song export, 16 slots, 48 kHz stereo float: %.1f s of audio in %.1f ms = %.0fx real "
      "time; goal at least 500x: %s\n",
      audioSeconds, best * 1e3, audioSeconds / best,
      audioSeconds / best >= 500 ? "met" : "NOT met");
  std::filesystem::remove_all(folder);
  return 0;
}
