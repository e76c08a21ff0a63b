// User kits: the largest kit of Debian's hydrogen-drumkits loaded into the mixer (its time against
// reading the same sample files alone, and how long the window waits for a pad click meanwhile),
// the memory a loaded kit holds with every layer (ForzeeStereo too) against its decoded samples at
// the mixer's rate, the quality of a 44.1 kHz sine sweep converted to 48 kHz (libsoxr against the
// mixer's own cubic stepping, measured by sox), and the mixer with a user kit and 29 voices against
// real time: pads alone, and channel lanes choosing layers by velocity, round robin and random
// pitch at every hit.
#include <sndfile.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/window/Edit.h"
#include "app/window/HeadlessPlatform.h"
#include "files/AtomicFile.h"
#include "files/KitLoader.h"
#include "sequencer/Groove.h"
#include "sound/AudioEngine.h"
#include "sound/AudioOutput.h"
#include "sound/FrameTimeline.h"
#include "sound/KitSet.h"
#include "sound/Mixer.h"
#include "sound/SoundDecode.h"
#include "sound/StepPlayer.h"
#include "sound/StereoGain.h"
#include "sound/Voice.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 48000;
const fs::path kKits = "/usr/share/hydrogen/data/drumkits";

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

fs::path largestKit() {
  fs::path best;
  std::uintmax_t most = 0;
  for (const auto& kit : fs::directory_iterator(kKits)) {
    std::uintmax_t size = 0;
    for (const auto& f : fs::recursive_directory_iterator(kit.path())) {
      if (f.is_regular_file()) size += f.file_size();
    }
    if (size > most) most = size, best = kit.path();
  }
  return best;
}

// Every sample file a kit's layers read, each once.
std::set<std::string> layerSources(const ry::KitSet& kit) {
  std::set<std::string> files;
  for (const auto& s : kit.sounds) {
    for (const auto& layer : s.layers) files.insert(layer.source);
  }
  return files;
}

// The decoded frames of every buffer a kit holds (each once, however many layers share it), and
// the bytes those buffers take with their 8-bit copies.
std::pair<std::size_t, std::size_t> memoryOf(const ry::KitSet& kit) {
  std::set<const ry::SampleData*> seen;
  std::size_t frames = 0, held = 0;
  const auto count = [&](const ry::SampleData* d) {
    if (!d || !seen.insert(d).second) return;
    // A stereo sound's decoded samples are both its sides.
    frames += d->length() * (d->stereo() ? 2 : 1);
    held += (d->padded.capacity() + d->paddedRight.capacity()) * sizeof(float) +
            d->bytes.capacity() + sizeof(ry::SampleData);
  };
  for (const auto& s : kit.sounds) {
    count(s.samples.get());
    for (const auto& layer : s.layers) count(layer.samples.get());
    held += s.layers.capacity() * sizeof(ry::KitLayer);
  }
  return {frames, held};
}

void loadFigures(const fs::path& kit) {
  // Baseline: reading the same sample files whole, nothing decoded.
  const ry::KitLoadResult first = ry::loadKit(kit.string(), kRate);  // warms the page cache
  if (!first.kit) {
    std::printf("load failed: %s\n", first.error.c_str());
    std::exit(1);
  }
  auto t = Clock::now();
  std::size_t bytes = 0;
  for (const std::string& source : layerSources(*first.kit)) {
    std::string data, why;
    if (ry::readWholeFile(source, data, &why, ry::kMaxSampleFileBytes)) bytes += data.size();
  }
  const double readOnly = seconds(t);
  t = Clock::now();
  const ry::KitLoadResult r = ry::loadKit(kit.string(), kRate);
  const double load = seconds(t);
  const auto [frames, held] = memoryOf(*r.kit);
  const double decoded = static_cast<double>(frames) * sizeof(float);
  std::printf("largest kit: %s (%zu sample bytes read)\n", kit.filename().c_str(), bytes);
  std::printf("  load into the mixer's rate: %.1f ms; reading the files alone: %.1f ms (x%.1f)\n",
              load * 1e3, readOnly * 1e3, load / std::max(readOnly, 1e-6));
  std::printf("  memory held: %.2f MB for %.2f MB of decoded samples at %d Hz: x%.3f\n", held / 1e6,
              decoded / 1e6, kRate, held / decoded);
}

// A pad click every 10 ms on the window thread while the kit loads on its own: the longest wait.
void clickFigures(const fs::path& kit) {
  ry::HeadlessPlatform platform(nullptr);
  auto engine = ry::AudioEngine::offline(kRate);
  ry::Edit edit(platform, *engine);
  edit.shell.startUp();
  std::vector<float> buffer(2 * 480);
  double worst = 0, idleWorst = 0;
  int clicks = 0;
  auto click = [&] {
    const auto t = Clock::now();
    edit.padButton[0].userClick();
    engine->renderOffline(buffer.data(), 480);  // the audio side goes on too
    edit.kits.pollLoading();
    return seconds(t);
  };
  for (int i = 0; i < 20; ++i) idleWorst = std::max(idleWorst, click());
  const auto start = Clock::now();
  edit.kits.startLoading(kit.string());
  while (edit.kits.loading()) {
    worst = std::max(worst, click());
    ++clicks;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf(
      "  window during the load (%.0f ms): %d clicks, longest %.2f ms (idle: %.2f ms; "
      "goal < 50 ms)\n",
      seconds(start) * 1e3, clicks, worst * 1e3, idleWorst * 1e3);
}

// The 44.1 kHz sweep converted to 48 kHz, written as float WAV for sox.
bool writeFloatWav(const fs::path& path, const std::vector<float>& mono, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const bool ok = sf_writef_float(f, mono.data(), static_cast<sf_count_t>(mono.size())) ==
                  static_cast<sf_count_t>(mono.size());
  sf_close(f);
  return ok;
}

double soxRmsDb(const std::string& file, const std::string& effect) {
  const std::string cmd =
      "sox \"" + file + "\" -n " + effect + " stat 2>&1 | sed -n 's/^RMS *amplitude: *//p'";
  FILE* p = popen(cmd.c_str(), "r");
  double v = 0;
  if (!p || std::fscanf(p, "%lf", &v) != 1) v = 0;
  if (p) pclose(p);
  return 20 * std::log10(std::max(v, 1e-12));
}

void qualityFigures(const fs::path& dir) {
  const std::string sweep = (dir / "sweep.wav").string();
  if (std::system(("sox -q -n -r 44100 -b 32 -e floating-point \"" + sweep +
                   "\" synth 4 sine 20:22000 gain -6")
                      .c_str()) != 0) {
    std::puts("sox is missing: no quality figures");
    return;
  }
  std::string bytes, why;
  ry::readWholeFile(sweep, bytes, &why);
  ry::DecodedSound sound;
  ry::decodeSound({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, sound, why);
  // Ours: libsoxr once at load.
  const auto soxr = ry::makeKitSound(sound, kRate, 1.0f, 0.0f, why);
  writeFloatWav(dir / "soxr.wav", {soxr->firstSample(), soxr->firstSample() + soxr->length()},
                kRate);
  // Baseline: the mixer's cubic stepping of the 44.1 kHz samples, as before a kit converted.
  auto engine = ry::AudioEngine::offline(kRate);
  auto raw = std::make_shared<ry::SampleData>();
  raw->frames = sound.mono.size();
  raw->padded.assign(sound.mono.size() + 4, 0.0f);
  std::copy(sound.mono.begin(), sound.mono.end(), raw->padded.begin() + 1);
  ry::WaveFormat format;
  format.samplesPerSec = 44100;
  auto voice = std::make_shared<ry::Voice>(engine->mixer(), 0, format);
  voice->useSound(raw, 44100);
  voice->play();
  std::vector<float> cubic, buffer(2 * 1024);
  for (std::size_t i = 0; i < soxr->length(); i += 1024) {
    engine->renderOffline(buffer.data(), 1024);
    for (int f = 0; f < 1024; ++f) cubic.push_back(buffer[2 * f]);
  }
  writeFloatWav(dir / "cubic.wav", cubic, kRate);
  std::printf("44.1 kHz sine sweep 20 Hz..22 kHz at -6 dBFS converted to 48 kHz (sox stat):\n");
  std::printf("  %-28s %12s %12s %12s\n", "", "total dB", ">22.1k dB", "10k..20k dB");
  for (const char* name : {"soxr.wav", "cubic.wav"}) {
    const std::string f = (dir / name).string();
    std::printf("  %-28s %12.1f %12.1f %12.1f\n",
                std::string(name) == "soxr.wav" ? "libsoxr HQ (ours)" : "cubic stepping (baseline)",
                soxRmsDb(f, ""), soxRmsDb(f, "sinc 22100"), soxRmsDb(f, "sinc 10000-20000"));
  }
  const std::string in = sweep;
  std::printf("  %-28s %12.1f %12s %12.1f\n", "the 44.1 kHz sweep itself", soxRmsDb(in, ""), "-",
              soxRmsDb(in, "sinc 10000-20000"));
}

double mixCost(const std::shared_ptr<const ry::KitSet>& kit) {
  auto engine = ry::AudioEngine::offline(kRate);
  ry::SoundDevice device = ry::AudioOutput(*engine).createDevice();
  std::vector<std::shared_ptr<ry::Voice>> voices;
  for (int i = 0; i < 29; ++i) {
    const ry::KitSound& s = kit->sounds[static_cast<std::size_t>(i % ry::kKitPlaces)];
    auto v = device.createVoice(0xE0, 0, ry::WaveFormat{});
    v->useSound(s.samples, s.rate);
    v->setVolume(-40 * i);
    v->setPan((i % 5 - 2) * 1500);
    voices.push_back(v);
  }
  std::vector<float> buffer(2 * 256);
  float sink = 0;
  const double start = threadCpuSeconds();
  for (std::int64_t done = 0; done < 8 * kRate; done += 256) {
    // Every voice starts again whenever it has ended: all 29 sound throughout.
    if (done % 4800 == 0) {
      for (auto& v : voices) v->play();
    }
    engine->renderOffline(buffer.data(), 256);
    sink += buffer[0];
  }
  const double cost = threadCpuSeconds() - start;
  if (sink == 12345.0f) std::puts("");
  return cost;
}

// 29 voices: the 8 channel lanes choosing among a kit's layers at every hit (velocity, round robin
// of 3, each hit retriggering the last; with `randomCents`, random pitch, which takes every hit
// off the sample's own rate and through the interpolation) and 21 pad voices of the same kit.
double layeredMixCost(const std::shared_ptr<const ry::KitSet>& loaded, float randomCents) {
  auto kit = std::make_shared<ry::KitSet>(*loaded);
  for (auto& s : kit->sounds) {
    if (s.layers.empty()) continue;
    s.sequenceLength = 3;
    s.randomPitchCents = randomCents;
    for (std::size_t i = 0; i < s.layers.size(); ++i)
      s.layers[i].sequencePosition = static_cast<int>(i % 3) + 1;
  }
  ry::Mixer mixer(kRate);
  mixer.setKit(kit);
  ry::FixedRateTimeline timeline(kRate, ry::AudioClock::time_point{});
  mixer.applyWaitingCommands(timeline);
  ry::ChannelLanes& lanes = mixer.channelLanes();
  for (int c = 0; c < ry::kChannels; ++c) {
    lanes.newVoice(c, c);
    lanes.setVoice(c, ry::stereoGain(-300 * c, (c % 5 - 2) * 1500),
                   ry::Mixer::stepAt(22500, kRate));
  }
  std::vector<int> pads;
  for (int k = 0; k < ry::kKitPlaces; ++k) {
    const ry::KitSound& s = kit->sounds[static_cast<std::size_t>(k)];
    pads.push_back(mixer.attach(s.samples, ry::soundPlacing(s), ry::Mixer::stepAt(s.rate, kRate)));
  }
  std::vector<float> buffer(2 * 256);
  float sink = 0;
  std::uint32_t hit = 0;
  const double start = threadCpuSeconds();
  for (std::int64_t done = 0; done < 8 * kRate; done += 256) {
    if (done % 4800 == 0) {
      for (int c = 0; c < ry::kChannels; ++c) {
        ry::LaneHit h;
        h.retrigger = true;
        h.velocity = 20 + static_cast<int>((hit * 37 + static_cast<std::uint32_t>(c) * 11) % 108);
        h.number = hit;
        h.draw = ry::grooveDraw(1, hit, c, 3);
        lanes.playAt(c, done, h);
      }
      ++hit;
      for (int slot : pads) mixer.play(slot, std::nullopt);
    }
    mixer.applyWaitingCommands(timeline);
    mixer.render(buffer.data(), 256, timeline);
    sink += buffer[0];
  }
  const double cost = threadCpuSeconds() - start;
  if (sink == 12345.0f) std::puts("");
  return cost;
}

}  // namespace

int main() {
  if (!fs::exists(kKits)) {
    std::puts("hydrogen-drumkits is not installed (scripts/install-deps)");
    return 1;
  }
  const fs::path dir =
      fs::temp_directory_path() / ("rytmora-bench-kits-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path kit = largestKit();
  loadFigures(kit);
  if (kit.filename() != "ForzeeStereo" && fs::exists(kKits / "ForzeeStereo")) {
    loadFigures(kKits / "ForzeeStereo");
  }
  clickFigures(kit);
  qualityFigures(dir);
  const ry::KitLoadResult loaded = ry::loadKit(kit.string(), kRate);
  double user = 1e9, builtIn = 1e9, layered = 1e9, detuned = 1e9;
  for (int r = 0; r < 3; ++r) {
    user = std::min(user, mixCost(loaded.kit));
    builtIn = std::min(builtIn, mixCost(ry::builtInKitSet()));
    layered = std::min(layered, layeredMixCost(loaded.kit, 0.0f));
    detuned = std::min(detuned, layeredMixCost(loaded.kit, 30.0f));
  }
  std::printf(
      "mixer, 29 voices, 8 s at %d Hz: user kit x%.0f real time, built-in kit x%.0f "
      "(goal >= 200)\n",
      kRate, 8.0 / user, 8.0 / builtIn);
  std::printf(
      "mixer, 29 voices with layers and round robin (8 channel lanes choosing a layer at every "
      "hit, 21 pads), 8 s: x%.0f real time (goal >= 500); with random pitch of 30 cents: x%.0f\n",
      8.0 / layered, 8.0 / detuned);
  fs::remove_all(dir);
  return 0;
}
