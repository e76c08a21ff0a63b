// run() never allocates: every allocation (operator new and malloc alike) is counted while the
// plugin's audio-thread functions run (run and the worker's response), across a session with
// transport starts, stops, jumps, a loop, a tempo change, pattern changes, notes in and out, a
// change of master level and a beat reloaded from disk by the worker. Prints what it counted and
// fails on any allocation.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "../PluginHost.h"

#if defined(__SANITIZE_ADDRESS__)
#define RYTMORA_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RYTMORA_COUNT_MALLOC 0
#endif
#endif
#ifndef RYTMORA_COUNT_MALLOC
#define RYTMORA_COUNT_MALLOC 1
#endif

namespace {
bool counting = false;
long allocations = 0;

void note() {
  if (counting) ++allocations;
}
}  // namespace

// Every form of operator new goes through these two.
void* operator new(std::size_t n) {
  note();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
  note();
  void* p = nullptr;
  if (posix_memalign(&p, static_cast<std::size_t>(a), n ? n : 1) == 0) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return operator new(n, a);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return operator new(n, std::nothrow);
}
void operator delete(void* p) noexcept {
  if (p) note();
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  operator delete(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  operator delete(p);
}

#if RYTMORA_COUNT_MALLOC
// The C allocator too, for anything that bypasses operator new.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  note();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  note();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  note();
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (p) note();
  __libc_free(p);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
  note();
  return __libc_memalign(a, n);
}
void* memalign(std::size_t a, std::size_t n) {
  note();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
  note();
  *out = __libc_memalign(a, n);
  return *out ? 0 : 12;
}
}
#endif

using namespace ry;
using namespace ry::test;

int main() {
  // The counter itself counts.
  counting = true;
  delete new int(1);
  counting = false;
  if (allocations == 0) {
    std::fprintf(stderr, "realtime_run: the allocation counter does not count (%ld)\n",
                 allocations);
    return 1;
  }
  allocations = 0;
  PluginHost::countRun = &counting;

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("rytmora-rt-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "beat.sng").string();
  std::ofstream(path) << "one";

  // A song of two patterns with a groove (swing, humanize, accents, chances) on every channel.
  BeatSource beat;
  std::vector<std::pair<int, std::string>> rows;
  for (int c = 0; c < kChannels; ++c) rows.emplace_back(c * 2, std::string(32, 'x'));
  beat = beatOf(rows);
  storeAsSlot(beat, 0, beatOf(rows));
  rows[3].second = "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.";
  storeAsSlot(beat, 1, beatOf(rows));
  for (auto* g : {&beat.state.groove, &beat.state.slotBank[0].groove}) {
    for (int c = 0; c < kChannels; ++c) {
      g->channels[c].swing = 30;
      g->channels[c].humanizeMs = 10;
      g->channels[c].humanizeVelocity = 20;
      g->channels[c].accent[3] = 2;
      g->channels[c].probability[5] = 50;
    }
  }
  beat.song = {0, 1, 0};
  testBeats()[path] = beat;

  long blocks = 0;
  for (const bool channels : {false, true}) {
    PluginHost host(48000.0, channels);
    host.chooseBeat(path);
    host.run(256, false);
    host.runWorker();
    const auto block = [&](std::uint32_t n) {
      host.run(n);
      host.forgetOutput();
      ++blocks;
    };
    host.position(0, 1.0, 0.0, 120.0);
    for (int i = 0; i < 2000; ++i) {
      if (i % 97 == 0) host.note(static_cast<std::uint32_t>(i % 200), 38, 100);
      if (i % 250 == 0) host.setPattern(static_cast<float>((i / 250) % 4));
      if (i == 300) host.position(17, 1.0, 35.25, 137.5);      // a jump and a new tempo
      if (i == 600) host.position(3, 0.0, 40.0, 137.5);        // stop
      if (i == 700) host.position(0, 1.0, 8.0, 93.7);          // start again
      if (i % 400 == 399) host.position(100, 1.0, 8.0, 93.7);  // a loop back
      if (i == 800) host.setLevel(-6.0f);
      if (i == 900) host.setLimiter(true);
      block(i % 3 == 0 ? 64 : 256);
    }
    // The file changes on disk: the worker reloads it and the plugin takes it in its response.
    testBeats()[path] = beatOf({{4, std::string(32, 'x')}});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(path) << "two, longer";
    int reloads = 0;
    for (int i = 0; i < 1000; ++i) {
      block(256);
      if (host.runWorker() > 0 && !host.pathsShown.empty()) ++reloads;
    }
    for (int i = 0; i < 500; ++i) {
      block(1024);
      host.runWorker();
    }
    if (host.pathsShown.size() < 2) {
      std::fprintf(stderr, "realtime_run: the changed beat was never taken\n");
      return 1;
    }
    (void)reloads;
    testBeats()[path] = beat;
  }
  fs::remove_all(dir);
  std::printf("realtime_run: %ld blocks, %ld allocations in run() and the worker's responses%s\n",
              blocks, allocations, RYTMORA_COUNT_MALLOC ? "" : " (operator new only)");
  return allocations == 0 ? 0 : 1;
}
