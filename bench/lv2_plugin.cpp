// The LV2 plugin's cost, beside the program's own engine in the same process:
// - run(): 8 channels sounding on every step at 120 BPM, 48 kHz, blocks of 256 frames, each block
//   timed on its own (median and 99th percentile), against Export Mix's engine rendering the same
//   beat (the program's step player and mixer) per 256 frames; goal: a median of 20 us or less.
// - memory: the heap one instance holds in a fresh process with the built-in kit playing (measured
//   in a child process each), against the program's mixer alone; goal: 8 MB or less.
// - lv2bench (lilv-utils) on the built bundle, when both are there: the host tool's own figure
//   for the plugin idle (it cannot choose a beat).
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PluginHost.h"
#include "export/MixExport.h"
#include "sound/Mixer.h"

namespace {

using namespace ry;
using namespace ry::test;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;
constexpr int kBlocks = 20000;  // 107 s of sound

double nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

BeatSource busyBeat() {
  std::vector<std::pair<int, std::string>> rows;
  for (int c = 0; c < kChannels; ++c) rows.emplace_back((c * 3) % 21, std::string(32, 'x'));
  return beatOf(rows);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Runs `measure` in a child process and returns what it wrote (bytes of heap), or 0.
template <class F>
std::size_t inFreshProcess(F measure) {
  int fd[2];
  if (pipe(fd) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    const std::size_t bytes = measure();
    if (write(fd[1], &bytes, sizeof bytes) != sizeof bytes) _exit(1);
    _exit(0);
  }
  close(fd[1]);
  std::size_t bytes = 0;
  if (read(fd[0], &bytes, sizeof bytes) != sizeof bytes) bytes = 0;
  close(fd[0]);
  waitpid(pid, nullptr, 0);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // --- run()
  testBeats()["/bench/busy.drm"] = busyBeat();
  std::vector<double> block;
  block.reserve(kBlocks);
  {
    PluginHost host(kRate, false);
    host.chooseBeat("/bench/busy.drm");
    host.run(kBlock, false);
    host.runWorker();
    host.position(0, 1.0, 0.0, 120.0);
    for (int i = 0; i < kBlocks; ++i) {
      const double start = nowNs();
      host.run(kBlock, false);
      block.push_back(nowNs() - start);
    }
  }
  // The program's engine: Export Mix's step player and mixer on the same beat, per 256 frames.
  ExportChoices choices;
  choices.rate = static_cast<int>(kRate);
  choices.loops = static_cast<int>(static_cast<double>(kBlocks) * kBlock / (kRate * 8.0)) + 1;
  std::int64_t mixed = 0;
  const double mixStart = nowNs();
  renderMix(busyBeat(), choices, [&](const float*, int frames) {
    mixed += frames;
    return mixed < static_cast<std::int64_t>(kBlocks) * kBlock;
  });
  const double programPerBlock =
      (nowNs() - mixStart) / (static_cast<double>(mixed) / static_cast<double>(kBlock));
  const double median = percentile(block, 0.5);
  double mean = 0.0;
  for (double b : block) mean += b;
  mean /= static_cast<double>(block.size());
  std::printf("run(): 8 channels on every step, 120 BPM, 48 kHz, %u frames a block, %d blocks\n",
              kBlock, kBlocks);
  std::printf("  plugin: median %.2f us, mean %.2f us, 99th percentile %.2f us a block\n",
              median / 1e3, mean / 1e3, percentile(block, 0.99) / 1e3);
  std::printf("  program's engine (Export Mix): %.2f us per %u frames\n", programPerBlock / 1e3,
              kBlock);
  std::printf("  ratio plugin mean / program: %.2f; goal median <= 20 us: %s\n",
              mean / programPerBlock, median <= 20e3 ? "met" : "NOT met");

  // --- memory
  const std::size_t plugin = inFreshProcess([] {
    const std::size_t before = heapInUse();
    auto* host = new PluginHost(kRate, false);
    const std::size_t hostOnly = 3 * PluginHost::kAtomCapacity + 8 * PluginHost::kMaxBlock * 4;
    testBeats()["/bench/busy.drm"] = busyBeat();
    host->chooseBeat("/bench/busy.drm");
    host->run(kBlock, false);
    host->runWorker();
    host->position(0, 1.0, 0.0, 120.0);
    for (int i = 0; i < 400; ++i) host->run(kBlock, false);
    const std::size_t after = heapInUse();
    return after - before - std::min(after - before, hostOnly);
  });
  const std::size_t program = inFreshProcess([] {
    const std::size_t before = heapInUse();
    auto* mixer = new Mixer(static_cast<int>(kRate));
    (void)mixer;
    return heapInUse() - before;
  });
  std::printf("memory: one instance with the built-in kit playing, fresh process: %.2f MB\n",
              static_cast<double>(plugin) / (1 << 20));
  std::printf("  program's mixer with the built-in kit: %.2f MB; ratio %.2f; goal <= 8 MB: %s\n",
              static_cast<double>(program) / (1 << 20),
              static_cast<double>(plugin) / static_cast<double>(program),
              plugin <= (8u << 20) ? "met" : "NOT met");

  // --- lv2bench on the bundle
  const char* bundle = argc > 1 ? argv[1] : nullptr;
  if (bundle && access("/usr/bin/lv2bench", X_OK) == 0) {
    // A folder holding this bundle alone, so no other plugin is benchmarked.
    char dir[] = "/tmp/rytmora-lv2bench-XXXXXX";
    if (!mkdtemp(dir)) return 0;
    const std::string link = std::string(dir) + "/rytmora.lv2";
    char* full = realpath(bundle, nullptr);
    const bool linked = full && symlink(full, link.c_str()) == 0;
    std::free(full);
    if (!linked) return 0;
    const std::string command =
        "LV2_PATH=" + std::string(dir) + " lv2bench -f -b 256 -n 480000 2>/dev/null | grep rytmora";
    std::printf(
        "lv2bench (idle: it sends no transport and cannot choose a beat), 1875 blocks of "
        "256 frames; block, frames, seconds in all, plugin:\n");
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) std::printf("  (lv2bench found no plugin)\n");
    unlink(link.c_str());
    rmdir(dir);
  }
  return 0;
}
