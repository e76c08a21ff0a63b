// Long exports against short ones, in one run: `rytmora render` of song lists of 1, 100, 1,000 and
// 10,000 entries of one 8-s pattern, to WAV and to MIDI, the whole process each time.
// - time: the 10,000-entry render against 100 times the 100-entry one (goal: within 10 %), and
//   1,000 against 10 times 100, so a cost that grows faster than the song shows as a ratio above 1;
// - peak memory: the longest render's against the 1-entry render's (goal: at most 1.2), both
//   writing their files as they play.
// The WAV figures include writing the file (14 GB for 10,000 entries, as RF64); a second set mixes
// the songs into nothing, in this process, to tell the render from the disk.
// Usage: bench_long_export [largest entry count, default 10000]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/beat/BeatPublisher.h"
#include "app/window/Edit.h"
#include "app/window/HeadlessPlatform.h"
#include "export/MixExport.h"
#include "files/AtomicFile.h"
#include "files/SongFile.h"
#include "sound/AudioEngine.h"

extern char** environ;

namespace {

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
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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

// The fastest of `runs` (the least disturbed by the other work of a shared machine) and the
// largest peak memory.
Run measure(const std::vector<std::string>& args, int runs) {
  Run best;
  best.seconds = 1e30;
  for (int i = 0; i < runs; ++i) {
    const Run r = runProgram(args);
    if (r.status != 0) return r;
    best.seconds = std::min(best.seconds, r.seconds);
    best.maxRssMb = std::max(best.maxRssMb, r.maxRssMb);
    best.status = 0;
  }
  return best;
}

// Eight channels with their own sounds, levels and a busy line of steps, at 120 BPM: 8 s a pass.
void buildBeat(ry::Edit& e) {
  const int sounds[ry::kChannels] = {0, 5, 8, 9, 13, 16, 17, 18};
  for (int c = 0; c < ry::kChannels; ++c) {
    e.soundChooser[c].setListIndex(sounds[c]);
    e.channelSwitch[c].setValue(1);
    for (int s = c % 3; s < 32; s += 2 + c % 3) {
      e.grid.toggleStep(c, static_cast<std::int16_t>(150 * s + 75), s);
    }
    e.volumeSlider[c].setValue(-300 * c - 900);
    e.panSlider[c].setValue((c % 5 - 2) * 4000);
  }
  e.storeButton.click();
  e.slotButton[0].click();
  e.addButton.click();
}

// The song saved by the program, with its one entry repeated `entries` times.
bool writeSongOf(ry::Edit& e, int entries, const std::string& path) {
  if (!e.files.writeSong(path)) return false;
  std::string bytes;
  if (!ry::readWholeFile(path, bytes)) return false;
  auto parsed =
      ry::decodeSongFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!parsed.value || parsed.value->entries.empty()) return false;
  ry::SongFileData song = *parsed.value;
  song.entries.assign(static_cast<std::size_t>(entries), song.entries.front());
  const auto out = ry::encodeSongFile(song);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come: the whole run takes minutes
  const int largest = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 10000;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("rytmora-bench-long-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  ry::HeadlessPlatform platform;
  auto engine = ry::AudioEngine::offline();
  ry::Edit edit(platform, *engine);
  edit.shell.startUp();
  buildBeat(edit);

  const std::vector<int> counts{1, 100, 1000, largest};
  std::vector<std::string> songs;
  for (int n : counts) {
    songs.push_back((folder / ("song" + std::to_string(n) + ".sng")).string());
    if (!writeSongOf(edit, n, songs.back())) {
      std::printf("could not write the song of %d entries\n", n);
      return 1;
    }
  }

  const std::string program = RYTMORA_PROGRAM;
  int failures = 0;
  for (const char* extension : {".mid", ".wav"}) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::string out = (folder / ("out" + std::string(extension))).string();
      // The longest render is run once: it takes minutes.
      runs.push_back(measure({program, "render", songs[i], "-o", out}, counts[i] >= 10000 ? 1 : 3));
      std::error_code ec;
      const auto size = std::filesystem::file_size(out, ec);
      std::filesystem::remove(out, ec);
      if (runs.back().status != 0) {
        std::printf("rytmora render of %d entries to %s failed: exit %d\n", counts[i], extension,
                    runs.back().status);
        return 1;
      }
      std::printf("%s %6d entries: %8.2f s, peak %7.1f MiB, file %.1f MiB\n", extension + 1,
                  counts[i], runs.back().seconds, runs.back().maxRssMb,
                  static_cast<double>(size) / (1 << 20));
    }
    const double perEntry100 = runs[1].seconds / counts[1];
    const double timeRatio = runs[3].seconds / (perEntry100 * counts[3]);
    const double timeRatio1000 = runs[2].seconds / (perEntry100 * counts[2]);
    const double memoryRatio = runs[3].maxRssMb / runs[0].maxRssMb;
    std::printf(
        "%s: time of %d entries / (%d x the 100-entry time) = %.3f (goal at most 1.10: %s)\n",
        extension + 1, counts[3], counts[3] / 100, timeRatio,
        timeRatio <= 1.10 ? "met" : "NOT met");
    std::printf("%s: time of 1000 entries / (10 x the 100-entry time) = %.3f\n", extension + 1,
                timeRatio1000);
    std::printf("%s: peak memory of %d entries / of 1 entry = %.2f (goal at most 1.2: %s)\n",
                extension + 1, counts[3], memoryRatio, memoryRatio <= 1.2 ? "met" : "NOT met");
    if (timeRatio > 1.10 || memoryRatio > 1.2) ++failures;
  }
  // The render alone: the same songs mixed in this process into nothing, so the disk's share of
  // the WAV figures shows.
  std::vector<double> renderSeconds;
  for (std::size_t i = 1; i < counts.size(); i += 2) {
    ry::HeadlessPlatform quiet;
    auto offline = ry::AudioEngine::offline();
    ry::Edit song(quiet, *offline);
    song.shell.startUp();
    if (!song.files.readSong(songs[i])) return 1;
    ry::ExportChoices choices;
    choices.source = ry::ExportSource::kSong;
    const auto start = std::chrono::steady_clock::now();
    const ry::MixSummary mix =
        ry::renderMix(ry::beatOf(song), choices, [](const float*, int) { return true; });
    renderSeconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::printf("mix into nothing, %6d entries: %8.2f s for %.0f s of sound\n", counts[i],
                renderSeconds.back(), static_cast<double>(mix.frames) / choices.rate);
  }
  std::printf("mix into nothing: time of %d entries / (%d x the 100-entry time) = %.3f\n",
              counts[3], counts[3] / 100, renderSeconds[1] / (renderSeconds[0] * counts[3] / 100));
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 2;
}
