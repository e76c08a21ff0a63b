// One instance of the plugin: the LV2 side of it. The audio thread (run) follows the host's
// transport with HostClock, plays the beat with BeatPlayer on the program's Mixer and writes the
// notes out; the worker thread (work) opens beat files, watches them for changes and frees what
// the audio thread is done with; save and restore keep the beat in the host's state. run() never
// allocates, locks, waits or touches a file: everything it takes from the worker comes as a
// finished LoadedBeat through the worker's response, and goes back to it to be freed.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugin/BeatPlayer.h"
#include "plugin/HostClock.h"
#include "plugin/LoadedBeat.h"
#include "plugin/Uris.h"
#include "sound/FrameTimeline.h"
#include "sound/KitSet.h"
#include "sound/MasterOutput.h"

namespace ry {
class Mixer;
class Voice;
}  // namespace ry

namespace ry::lv2 {

enum Port : std::uint32_t {
  kControlIn = 0,  // time:Position, MIDI notes, patch:Set of the beat file
  kNotifyOut,      // patch:Set of the beat file, for the host to show
  kMidiOut,        // the beat's notes, as Export MIDI writes them
  kPatternIn,      // 0 the song list, 1..16 a slot
  kLevelIn,        // master level in dB
  kLimiterIn,      // the master limiter, on or off
  kMasterLeft,
  kMasterRight,
  kFirstChannelOut,  // the channels' pairs, in the plugin with channel outputs only
};
inline constexpr std::uint32_t kPortsMasterOnly = kFirstChannelOut;
inline constexpr std::uint32_t kPortsWithChannels = kFirstChannelOut + 2 * kChannels;

class Plugin {
 public:
  // Frames rendered at a time inside one run(): bounds the scratch buffers, whatever the host's
  // block size.
  static constexpr int kChunk = 256;
  static constexpr std::size_t kMaxPath = 4000;

  Plugin(double rate, const LV2_Feature* const* features, bool channelOutputs, BeatLoader loader);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The host gave what the plugin needs (urid:map). Without worker:schedule it plays MIDI notes
  // and a beat restored from the host's state, but cannot open a beat chosen while it runs.
  bool ready() const { return map_ != nullptr; }
  void connect(std::uint32_t port, void* data) noexcept;
  void run(std::uint32_t frames) noexcept;

  LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                         std::uint32_t size, const void* data);
  LV2_Worker_Status workResponse(std::uint32_t size, const void* data) noexcept;

  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle,
                        std::uint32_t flags, const LV2_Feature* const* features);
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                           std::uint32_t flags, const LV2_Feature* const* features);

 private:
  enum class Work : std::uint32_t { kLoad, kWatch, kFree };
  struct WorkHeader {
    Work kind;
    std::uint32_t size;  // bytes after the header
  };
  struct Response {
    LoadedBeat* beat;
  };
  // What the worker keeps of the beat it last gave the audio thread: to watch it and to save it.
  struct Kept {
    std::string path, kitFolder;
    std::vector<std::pair<std::string, FileStamp>> sources;
    std::string bytes, extrasBytes;  // the beat file and its extras as read
    std::shared_ptr<const KitSet> kit;
  };

  // Audio thread.
  void handleEvent(const LV2_Atom_Event& ev, std::int64_t at) noexcept;
  void handlePosition(const LV2_Atom_Object& obj, std::int64_t at) noexcept;
  void handleSet(const LV2_Atom_Object& obj) noexcept;
  void renderUntil(std::uint32_t offset) noexcept;
  void renderFrames(std::uint32_t frames) noexcept;
  void install(LoadedBeat* beat) noexcept;
  void afterStep() noexcept;
  void retire(LoadedBeat* beat) noexcept;
  void retryRetired() noexcept;
  bool scheduleWork(Work kind, const void* payload, std::uint32_t size) noexcept;
  void writeBeatPath() noexcept;

  // Worker thread (and restore), under workerMutex_.
  std::unique_ptr<LoadedBeat> load(const std::string& path, const std::string& kitFolder);
  void useOnProducerSide(const LoadedBeat& beat);
  void keep(const LoadedBeat& beat);

  const double rate_;
  const bool channelOutputs_;
  const BeatLoader loader_;
  LV2_URID_Map* map_ = nullptr;
  LV2_Worker_Schedule* schedule_ = nullptr;
  LV2_Log_Logger logger_{};
  std::optional<Uris> uris_;

  // Ports.
  const LV2_Atom_Sequence* controlIn_ = nullptr;
  LV2_Atom_Sequence* notifyOut_ = nullptr;
  LV2_Atom_Sequence* midiOut_ = nullptr;
  const float* patternIn_ = nullptr;
  const float* levelIn_ = nullptr;
  const float* limiterIn_ = nullptr;
  std::array<float*, 2> master_{};
  std::array<float*, 2 * kChannels> channelPorts_{};

  // The engine.
  std::shared_ptr<Mixer> mixer_;
  std::array<std::shared_ptr<Voice>, kKitPlaces> pads_;
  FixedRateTimeline timeline_;
  HostClock clock_;
  BeatPlayer player_;
  MidiOutQueue midi_;
  MasterOutput masterShown_{};
  std::array<float, 2 * kChunk> mix_{};
  std::array<std::array<float, 2 * kChunk>, kChannels> channelMix_{};
  std::array<float*, kChannels> channelMixPointers_{};

  // Audio thread state.
  LV2_Atom_Forge forge_{};
  LV2_Atom_Forge_Frame notifyFrame_{};
  std::int64_t frame_ = 0;  // frames run since instantiation
  std::int64_t blockStart_ = 0;
  std::uint32_t blockOffset_ = 0;
  std::uint64_t discontinuities_ = 0;
  std::int64_t nextWatch_ = 0;
  LoadedBeat* active_ = nullptr;   // what the player plays
  LoadedBeat* waiting_ = nullptr;  // what it plays from the next bar
  std::array<LoadedBeat*, 16> retired_{};
  int retiredCount_ = 0;
  bool pathToWrite_ = false;
  // Restore's beat, for the next run().
  std::atomic<LoadedBeat*> restored_{nullptr};

  // Worker thread, save and restore.
  std::mutex workerMutex_;
  Kept kept_;
  std::shared_ptr<const KitSet> kitInUse_;  // the kit the mixer was last given
};

// The plugin's descriptors: 0 the master pair only, 1 with a pair per channel. `loader` opens the
// beat files (the real one in the bundle; tests give their own).
const LV2_Descriptor* descriptor(std::uint32_t index, BeatLoader loader);

}  // namespace ry::lv2
