// The plugin's instance: ports, the audio thread's run(), the worker and the state.
#include "plugin/Plugin.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/BeatExtras.h"
#include "files/KitLoader.h"
#include "sound/KitSamples.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"
#include "sound/WaveFormat.h"

namespace ry::lv2 {

namespace fs = std::filesystem;

namespace {

// The worker looks at the beat's files about once a second of frames.
constexpr double kWatchSeconds = 1.0;

// Walks the host's null-terminated feature array and returns the data of the first feature whose
// URI matches exactly. It returns null when the array itself is null or no feature matches, and
// callers cast the result to the type that URI stands for.
const void* feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i) {
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  }
  return nullptr;
}

// Reads the whole file, in binary, into `bytes`. It returns false only when the file cannot be
// opened (leaving `bytes` untouched) or when the stream ends in a state other than good or end of
// file.
bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = std::move(all).str();
  return static_cast<bool>(in) || in.eof();
}

// Creates or truncates the file and writes every byte. Success is judged after the flush, so a
// file that could not be opened, or a write that failed, both give false.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// The path the host keeps for `path` (relative inside the session where it can), freed as the
// host asks.
std::string mapped(const LV2_State_Map_Path* map, const LV2_State_Free_Path* freePath,
                   const std::string& path, bool toAbstract) {
  // Without the host's map-path feature, the path is stored and restored just as given.
  if (!map) return path;
  char* p = toAbstract ? map->abstract_path(map->handle, path.c_str())
                       : map->absolute_path(map->handle, path.c_str());
  // A null from the host also falls back to the unmapped path.
  if (!p) return path;
  std::string result(p);
  // The host's free-path function is used when it offers one; otherwise the string is released
  // with plain free.
  if (freePath) {
    freePath->free_path(freePath->handle, p);
  } else {
    std::free(p);
  }
  return result;
}

// The extras without their kit section: the copy's kit is kept beside it on its own.
std::string extrasWithoutKit(const std::string& text) {
  // Text that does not decode yields an empty string. Save takes that as "no extras", so it
  // removes any older extras copy.
  Parsed<BeatExtras> parsed = decodeBeatExtras(text);
  if (!parsed.value) return {};
  BeatExtras kept;
  for (const ExtrasSection& s : parsed.value->sections) {
    // Every section except the one named "kit" is carried over, in its original order.
    if (s.name != "kit") kept.put(s);
  }
  // Empty when nothing but the kit section was there.
  return kept.empty() ? std::string() : encodeBeatExtras(kept);
}

}  // namespace

// The sample rate is truncated to an int for the timeline, the mixer and the player, while `rate_`
// keeps the exact value for the watch interval.
Plugin::Plugin(double rate, const LV2_Feature* const* features, bool channelOutputs,
               BeatLoader loader)
    : rate_(rate),
      channelOutputs_(channelOutputs),
      loader_(loader),
      timeline_(static_cast<int>(rate), AudioClock::time_point{}),
      clock_(rate),
      player_(static_cast<int>(rate)) {
  // Only urid:map is required. worker:schedule and log may be absent, and `schedule_` then stays
  // null.
  map_ = static_cast<LV2_URID_Map*>(const_cast<void*>(feature(features, LV2_URID__map)));
  schedule_ =
      static_cast<LV2_Worker_Schedule*>(const_cast<void*>(feature(features, LV2_WORKER__schedule)));
  auto* log = static_cast<LV2_Log_Log*>(const_cast<void*>(feature(features, LV2_LOG__log)));
  // Without urid:map the instance stays unready: `mixer_` stays null, and run() returns at once.
  if (!map_) return;
  uris_.emplace(map_);
  lv2_log_logger_init(&logger_, map_, log);
  lv2_atom_forge_init(&forge_, map_);

  mixer_ = std::make_shared<Mixer>(static_cast<int>(rate));
  // The per-channel scratch pointers are always set up, but they are given to the mixer only in
  // the variant with channel outputs.
  for (int c = 0; c < kChannels; ++c) channelMixPointers_[c] = channelMix_[c].data();
  if (channelOutputs_) mixer_->setChannelOutputs(channelMixPointers_.data());
  // The pads' voices, for MIDI notes: the built-in kit until a beat brings its own.
  for (int k = 0; k < kKitPlaces; ++k) {
    // Each kit place gets its own voice on the shared mixer, playing the built-in sample until a
    // beat supplies a kit.
    pads_[k] = std::make_shared<Voice>(mixer_, 1, WaveFormat{});
    pads_[k]->useSound(kitSamples(k), kBuiltInRate);
  }
  // The General MIDI map over the built-in kit. A loaded beat's `noteKit` replaces it in
  // useOnProducerSide.
  const auto notes = drumNoteMap();
  for (int n = 0; n < 128; ++n) {
    const int k = notes[static_cast<std::size_t>(n)];
    // -1 tells the mixer the note plays nothing.
    mixer_->setNoteVoice(n, k >= 0 ? pads_[static_cast<std::size_t>(k)]->mixerSlot() : -1);
  }
  // The first watch is due one second of frames in; at 48000 Hz, that is once `frame_` reaches
  // 48000.
  nextWatch_ = static_cast<std::int64_t>(rate_ * kWatchSeconds);
}

Plugin::~Plugin() {
  // No thread runs any more: every beat still held is freed here.
  delete restored_.exchange(nullptr);
  delete active_;
  delete waiting_;
  // Beats whose free could not be scheduled are still held in `retired_`.
  for (int i = 0; i < retiredCount_; ++i) delete retired_[i];
  // The voices are released before the mixer is closed.
  pads_ = {};
  if (mixer_) mixer_->close();
}

void Plugin::connect(std::uint32_t port, void* data) noexcept {
  switch (port) {
    case kControlIn:
      controlIn_ = static_cast<const LV2_Atom_Sequence*>(data);
      return;
    case kNotifyOut:
      notifyOut_ = static_cast<LV2_Atom_Sequence*>(data);
      return;
    case kMidiOut:
      midiOut_ = static_cast<LV2_Atom_Sequence*>(data);
      return;
    case kPatternIn:
      patternIn_ = static_cast<const float*>(data);
      return;
    case kLevelIn:
      levelIn_ = static_cast<const float*>(data);
      return;
    case kLimiterIn:
      limiterIn_ = static_cast<const float*>(data);
      return;
    case kMasterLeft:
    case kMasterRight:
      // `kMasterLeft` maps to index 0 and `kMasterRight` to index 1.
      master_[port - kMasterLeft] = static_cast<float*>(data);
      return;
    default:
      // Channel ports are stored only in the variant with channel outputs; any other port number
      // is ignored.
      if (channelOutputs_ && port >= kFirstChannelOut && port < kPortsWithChannels)
        channelPorts_[port - kFirstChannelOut] = static_cast<float*>(data);
      return;
  }
}

// --- Audio thread ---

bool Plugin::scheduleWork(Work kind, const void* payload, std::uint32_t size) noexcept {
  // The message is built on the stack as a header followed by the payload. It is sized for the
  // longest path plus its terminating zero, so nothing is allocated.
  std::array<std::uint8_t, sizeof(WorkHeader) + kMaxPath + 1> message;
  // Fails without a worker, or when the payload is larger than the buffer holds.
  if (!schedule_ || size > kMaxPath + 1) return false;
  const WorkHeader header{kind, size};
  std::memcpy(message.data(), &header, sizeof header);
  if (size > 0) std::memcpy(message.data() + sizeof header, payload, size);
  return schedule_->schedule_work(schedule_->handle,
                                  static_cast<std::uint32_t>(sizeof header + size),
                                  message.data()) == LV2_WORKER_SUCCESS;
}

// The payload is the pointer value itself; the worker reads it back and deletes the beat off the
// audio thread.
void Plugin::retire(LoadedBeat* beat) noexcept {
  if (!beat) return;
  // Without a worker, kept until the instance goes.
  if (scheduleWork(Work::kFree, &beat, sizeof beat)) return;
  // The worker's queue is full: kept, and offered again at the next run().
  if (retiredCount_ < static_cast<int>(retired_.size())) retired_[retiredCount_++] = beat;
}

// Offers each held beat to the worker again, compacting the ones that still cannot go to the front
// in their original order.
void Plugin::retryRetired() noexcept {
  int kept = 0;
  for (int i = 0; i < retiredCount_; ++i) {
    LoadedBeat* beat = retired_[i];
    if (!scheduleWork(Work::kFree, &beat, sizeof beat)) retired_[kept++] = beat;
  }
  retiredCount_ = kept;
}

// The player gets the new beat at once; `waiting_` holds it until the player is seen playing it.
void Plugin::install(LoadedBeat* beat) noexcept {
  // A beat still waiting for its bar gives way to the newer one.
  if (waiting_) retire(waiting_);
  waiting_ = beat;
  player_.setBeat(&beat->beat);
  // Covers a player that takes the new beat straight away, so it becomes `active_` without waiting
  // for a step.
  afterStep();
  // The host is told the new path at the end of this run().
  pathToWrite_ = true;
}

void Plugin::afterStep() noexcept {
  // Promotes the waiting beat once the player plays it. Only then is the previous active beat
  // handed to the worker, because until that moment the player may still read it.
  if (waiting_ && player_.beat() == &waiting_->beat) {
    retire(active_);
    active_ = waiting_;
    waiting_ = nullptr;
  }
}

void Plugin::run(std::uint32_t frames) noexcept {
  if (!mixer_) return;
  // The acquire-release exchange makes the beat that restore built on another thread fully visible
  // here, and it takes each restored beat exactly once.
  if (LoadedBeat* restored = restored_.exchange(nullptr, std::memory_order_acq_rel))
    install(restored);
  if (retiredCount_ > 0) retryRetired();

  // The pattern control is rounded to the nearest integer, so 2.6 selects 3.
  if (patternIn_) player_.setPattern(static_cast<int>(std::lround(*patternIn_)));
  MasterOutput master;
  // The level is clamped into the master output's range before it reaches the mixer.
  if (levelIn_)
    master.levelDb =
        std::clamp(static_cast<double>(*levelIn_), MasterOutput::kMinDb, MasterOutput::kMaxDb);
  // The limiter counts as on above 0.5.
  if (limiterIn_) master.limiter = *limiterIn_ > 0.5f;
  // The mixer is told only when the level or the limiter setting actually changed.
  if (!(master == masterShown_)) {
    mixer_->setMaster(master);
    masterShown_ = master;
  }

  // A kit the worker gave the mixer reaches the lanes before a step on this block's first frame.
  mixer_->applyWaitingCommands(timeline_);
  // `blockStart_` is the absolute frame of this block's first frame; `blockOffset_` counts the
  // frames already rendered within it.
  blockStart_ = frame_;
  blockOffset_ = 0;
  if (notifyOut_) {
    const std::uint32_t capacity = notifyOut_->atom.size;
    // On input, the sequence atom's size is the buffer capacity the host gives for output.
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notifyOut_), capacity);
    lv2_atom_forge_sequence_head(&forge_, &notifyFrame_, 0);
  }
  if (controlIn_) {
    LV2_ATOM_SEQUENCE_FOREACH(controlIn_, ev) {
      // Event times are clamped to the range from frames already rendered up to the block end. An
      // event stamped 50 after one at 100 is therefore handled at 100, and rendering never goes
      // back.
      const std::int64_t t = std::clamp<std::int64_t>(ev->time.frames, blockOffset_, frames);
      // Audio up to the event is rendered first, so the event takes effect exactly on its frame.
      renderUntil(static_cast<std::uint32_t>(t));
      handleEvent(*ev, blockStart_ + t);
    }
  }
  renderUntil(frames);
  // Written after all events, so a patch:Get or a beat installed in this block is answered in the
  // same block.
  if (pathToWrite_) writeBeatPath();
  if (notifyOut_) lv2_atom_forge_pop(&forge_, &notifyFrame_);

  // The notes due in this block.
  if (midiOut_) {
    const std::uint32_t capacity = midiOut_->atom.size;
    // A separate forge over the MIDI buffer. Clearing its stack keeps it from referring to the
    // notify forge's frames.
    LV2_Atom_Forge midi = forge_;
    midi.stack = nullptr;
    lv2_atom_forge_set_buffer(&midi, reinterpret_cast<std::uint8_t*>(midiOut_), capacity);
    LV2_Atom_Forge_Frame seq;
    lv2_atom_forge_sequence_head(&midi, &seq, 0);
    const LV2_URID midiEvent = uris_->midiEvent;
    midi_.emitBefore(blockStart_ + frames, [&](const MidiEvent& e) {
      // Notes are clamped into the block: one due 3 frames before `blockStart_` lands on frame 0.
      // A note that no longer fits in the buffer is skipped.
      const std::int64_t t = std::clamp<std::int64_t>(e.frame - blockStart_, 0, frames - 1);
      if (!lv2_atom_forge_frame_time(&midi, t)) return;
      if (!lv2_atom_forge_atom(&midi, 3, midiEvent)) return;
      lv2_atom_forge_write(&midi, e.bytes.data(), 3);
    });
    lv2_atom_forge_pop(&midi, &seq);
  } else {
    // Without a MIDI port the queue is still drained, so the due notes do not pile up.
    midi_.emitBefore(blockStart_ + frames, [](const MidiEvent&) {});
  }

  // Now and then the worker looks whether the beat's files changed on disk.
  if (frame_ >= nextWatch_) {
    // The watch is scheduled only when there is a beat to watch. If the worker's queue is full,
    // that watch is simply skipped until the next second.
    if (active_ || waiting_) scheduleWork(Work::kWatch, nullptr, 0);
    // `frame_` is already at the block's end here, so the next watch falls one second after it.
    nextWatch_ = frame_ + static_cast<std::int64_t>(rate_ * kWatchSeconds);
  }
}

void Plugin::writeBeatPath() noexcept {
  // The waiting beat is the newest one chosen, so its path is the one shown.
  const LoadedBeat* shown = waiting_ ? waiting_ : active_;
  if (!notifyOut_ || !shown) {
    pathToWrite_ = false;
    return;
  }
  LV2_Atom_Forge_Frame frame;
  // Stamped at the last frame rendered so far. If the buffer is full, `pathToWrite_` stays set and
  // the path is tried again in the next run().
  if (!lv2_atom_forge_frame_time(&forge_, blockOffset_ > 0 ? blockOffset_ - 1 : 0)) return;
  // A patch:Set whose property is the beat and whose value is the file path.
  if (!lv2_atom_forge_object(&forge_, &frame, 0, uris_->patchSet)) return;
  lv2_atom_forge_key(&forge_, uris_->patchProperty);
  lv2_atom_forge_urid(&forge_, uris_->beat);
  lv2_atom_forge_key(&forge_, uris_->patchValue);
  lv2_atom_forge_path(&forge_, shown->path.c_str(), static_cast<std::uint32_t>(shown->path.size()));
  lv2_atom_forge_pop(&forge_, &frame);
  pathToWrite_ = false;
}

void Plugin::handleEvent(const LV2_Atom_Event& ev, std::int64_t at) noexcept {
  const Uris& u = *uris_;
  if (ev.body.type == u.midiEvent) {
    // As the program's MIDI input: a note-on plays the pad voice of its kit sound on its frame.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&ev.body + 1);
    // Any channel's note-on counts. A velocity of 0, which means note-off, is ignored. Velocity is
    // scaled to 0..1, so 64 becomes about 0.504.
    if (ev.body.size >= 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0)
      mixer_->playNoteAt(bytes[1], static_cast<float>(bytes[2]) / 127.0f, at);
    return;
  }
  // Apart from MIDI, only object atoms are handled.
  if (ev.body.type != u.atomObject && ev.body.type != u.atomBlank) return;
  const auto& obj = reinterpret_cast<const LV2_Atom_Object&>(ev.body);
  if (obj.body.otype == u.timePosition) {
    handlePosition(obj, at);
  } else if (obj.body.otype == u.patchSet) {
    handleSet(obj);
  } else if (obj.body.otype == u.patchGet) {
    // A patch:Get is answered by the path written at the end of run().
    pathToWrite_ = true;
  }
}

void Plugin::handlePosition(const LV2_Atom_Object& obj, std::int64_t at) noexcept {
  const Uris& u = *uris_;
  const LV2_Atom *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr,
                 *bpm = nullptr, *beatsPerBar = nullptr, *frame = nullptr;
  // Absent keys leave their pointer null, and number() then reports them missing.
  lv2_atom_object_get(&obj, u.timeSpeed, &speed, u.timeBar, &bar, u.timeBarBeat, &barBeat,
                      u.timeBeat, &beat, u.timeBeatsPerMinute, &bpm, u.timeBeatsPerBar,
                      &beatsPerBar, u.timeFrame, &frame, 0);
  // Numbers come as whatever atom type the host chose.
  const auto number = [&u](const LV2_Atom* a, double& out) {
    if (!a) return false;
    if (a->type == u.atomFloat) {
      out = reinterpret_cast<const LV2_Atom_Float*>(a)->body;
    } else if (a->type == u.atomDouble) {
      out = reinterpret_cast<const LV2_Atom_Double*>(a)->body;
    } else if (a->type == u.atomInt) {
      out = reinterpret_cast<const LV2_Atom_Int*>(a)->body;
    } else if (a->type == u.atomLong) {
      out = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(a)->body);
    } else {
      return false;
    }
    return true;
  };
  HostPosition p;
  double v = 0.0;
  // Each field counts as present only when its atom is one of the four number types. Bar and frame
  // are rounded to the nearest integer, so 3.6 becomes 4.
  if ((p.hasSpeed = number(speed, v))) p.speed = v;
  if ((p.hasBar = number(bar, v))) p.bar = static_cast<std::int64_t>(std::llround(v));
  if ((p.hasBarBeat = number(barBeat, v))) p.barBeat = v;
  if ((p.hasBeat = number(beat, v))) p.beat = v;
  if ((p.hasBpm = number(bpm, v))) p.beatsPerMinute = v;
  if ((p.hasBeatsPerBar = number(beatsPerBar, v))) p.beatsPerBar = v;
  if ((p.hasFrame = number(frame, v))) p.frame = static_cast<std::int64_t>(std::llround(v));
  // The clock gets the position at the event's absolute frame.
  clock_.position(p, at);
  // The player is told once for each new discontinuity the clock counts.
  if (clock_.discontinuities() != discontinuities_) {
    discontinuities_ = clock_.discontinuities();
    player_.jumped();
  }
}

void Plugin::handleSet(const LV2_Atom_Object& obj) noexcept {
  const Uris& u = *uris_;
  const LV2_Atom *property = nullptr, *value = nullptr;
  lv2_atom_object_get(&obj, u.patchProperty, &property, u.patchValue, &value, 0);
  // Only a patch:Set of the beat property is taken.
  if (!property || property->type != u.atomUrid ||
      reinterpret_cast<const LV2_Atom_URID*>(property)->body != u.beat)
    return;
  // The atom's size includes the terminating zero, so a path of at most `kMaxPath` bytes, zero
  // included, fits the work message.
  if (!value || value->type != u.atomPath || value->size == 0 || value->size > kMaxPath) return;
  // The path with its terminating zero, as the atom holds it.
  scheduleWork(Work::kLoad, value + 1, value->size);
}

void Plugin::renderUntil(std::uint32_t offset) noexcept {
  // Alternates between rendering up to each step that falls due before `offset`, playing that step
  // and advancing the clock. When no step remains due in the range, the rest is rendered.
  while (blockOffset_ < offset) {
    const std::int64_t end = blockStart_ + offset;
    HostStep step;
    if (clock_.next(step) && step.frame < end) {
      const std::int64_t now = blockStart_ + blockOffset_;
      if (step.frame > now) renderFrames(static_cast<std::uint32_t>(step.frame - now));
      // A step that is already overdue plays on the current frame rather than in the past.
      player_.step(step.number, std::max(step.frame, now), clock_.framesPerStep(),
                   mixer_->channelLanes(), midi_);
      clock_.advance();
      // Checked after every step, so a waiting beat becomes active on the very step the player
      // starts it.
      afterStep();
      continue;
    }
    renderFrames(offset - blockOffset_);
  }
}

void Plugin::renderFrames(std::uint32_t frames) noexcept {
  while (frames > 0) {
    // Rendered in chunks of at most `kChunk` frames to fit the scratch buffers: 600 frames go as
    // 256, 256 and 88.
    const std::uint32_t n = std::min<std::uint32_t>(frames, kChunk);
    mixer_->render(mix_.data(), static_cast<int>(n), timeline_);
    for (std::uint32_t i = 0; i < n; ++i) {
      // `mix_` is interleaved left and right. A port the host left unconnected is skipped.
      if (master_[0]) master_[0][blockOffset_ + i] = mix_[2 * i];
      if (master_[1]) master_[1][blockOffset_ + i] = mix_[2 * i + 1];
    }
    if (channelOutputs_) {
      for (int c = 0; c < kChannels; ++c) {
        float* left = channelPorts_[2 * c];
        float* right = channelPorts_[2 * c + 1];
        // The mixer fills `channelMix_` through the pointers it was given in the constructor.
        const float* own = channelMix_[c].data();
        for (std::uint32_t i = 0; i < n; ++i) {
          if (left) left[blockOffset_ + i] = own[2 * i];
          if (right) right[blockOffset_ + i] = own[2 * i + 1];
        }
      }
    }
    blockOffset_ += n;
    // `blockOffset_` and `frame_` move together, so `blockStart_ + blockOffset_` always names the
    // next frame to render.
    frame_ += n;
    frames -= n;
  }
}

LV2_Worker_Status Plugin::workResponse(std::uint32_t size, const void* data) noexcept {
  // Runs on the audio thread. Only a message the exact size of a Response is accepted.
  if (size != sizeof(Response)) return LV2_WORKER_ERR_UNKNOWN;
  Response r;
  std::memcpy(&r, data, sizeof r);
  if (r.beat) install(r.beat);
  return LV2_WORKER_SUCCESS;
}

// --- Worker thread ---

std::unique_ptr<LoadedBeat> Plugin::load(const std::string& path, const std::string& kitFolder) {
  std::string error;
  // A failure is logged with the path and the loader's error, and null is returned, so the beat
  // already playing goes on.
  std::unique_ptr<LoadedBeat> beat = loader_(path, kitFolder, static_cast<int>(rate_), error);
  if (!beat) {
    lv2_log_error(&logger_, "rytmora: could not open %s: %s\n", path.c_str(), error.c_str());
    return nullptr;
  }
  return beat;
}

void Plugin::useOnProducerSide(const LoadedBeat& beat) {
  // Frees what the mixer is done with before it is given anything new.
  mixer_->reclaim();
  // The kit is swapped only when it differs from the one last given. `kitInUse_` moves only when
  // the mixer accepts it, but the pads are repointed either way.
  if (beat.kit != kitInUse_) {
    if (mixer_->setKit(beat.kit)) kitInUse_ = beat.kit;
    for (int k = 0; k < kKitPlaces; ++k) {
      const KitSound* sound = beat.kit ? &beat.kit->sounds[static_cast<std::size_t>(k)] : nullptr;
      // A kit place with no kit, or with no samples, falls back to the built-in sample for that
      // place.
      if (sound && sound->samples) {
        pads_[k]->useSound(sound->samples, sound->rate, soundPlacing(*sound), k);
      } else {
        pads_[k]->useSound(kitSamples(k), kBuiltInRate);
      }
    }
  }
  for (int n = 0; n < 128; ++n) {
    // The beat's own note map replaces the one currently in the mixer.
    const int k = beat.noteKit[static_cast<std::size_t>(n)];
    mixer_->setNoteVoice(n, k >= 0 ? pads_[static_cast<std::size_t>(k)]->mixerSlot() : -1);
  }
}

void Plugin::keep(const LoadedBeat& beat) {
  // A snapshot for watching and saving. The file bytes are read just after the load, and an
  // unreadable file leaves them empty, in which case save skips the copy.
  kept_.path = beat.path;
  kept_.kitFolder = beat.kitFolder;
  kept_.sources = beat.sources;
  kept_.kit = beat.kit;
  kept_.bytes.clear();
  kept_.extrasBytes.clear();
  readFile(beat.path, kept_.bytes);
  readFile(extrasPathFor(beat.path), kept_.extrasBytes);
}

LV2_Worker_Status Plugin::work(LV2_Worker_Respond_Function respond,
                               LV2_Worker_Respond_Handle handle, std::uint32_t size,
                               const void* data) {
  // The header must be there, and its size must match the bytes that follow.
  if (size < sizeof(WorkHeader)) return LV2_WORKER_ERR_UNKNOWN;
  WorkHeader header;
  std::memcpy(&header, data, sizeof header);
  if (header.size != size - sizeof header) return LV2_WORKER_ERR_UNKNOWN;
  const char* payload = static_cast<const char*>(data) + sizeof header;
  // Shared with save and restore, so `kept_` and the mixer's producer side are never changed by
  // two of them at once.
  std::lock_guard lock(workerMutex_);
  std::string path, kitFolder;
  switch (header.kind) {
    case Work::kFree: {
      if (header.size != sizeof(LoadedBeat*)) return LV2_WORKER_ERR_UNKNOWN;
      LoadedBeat* beat = nullptr;
      std::memcpy(&beat, payload, sizeof beat);
      // The audio thread is done with this beat, so it is deleted here.
      delete beat;
      mixer_->reclaim();
      return LV2_WORKER_SUCCESS;
    }
    case Work::kWatch: {
      mixer_->reclaim();
      // Nothing is watched until some beat has been kept.
      if (kept_.path.empty()) return LV2_WORKER_SUCCESS;
      bool changed = false;
      for (const auto& [file, stamp] : kept_.sources) changed = changed || stampOf(file) != stamp;
      if (!changed) return LV2_WORKER_SUCCESS;
      path = kept_.path;
      kitFolder = kept_.kitFolder;
      break;
    }
    case Work::kLoad:
      // The path runs up to the first zero, or up to the payload's end if there is none.
      path.assign(payload, strnlen(payload, header.size));
      break;
    default:
      return LV2_WORKER_ERR_UNKNOWN;
  }
  std::unique_ptr<LoadedBeat> beat = load(path, kitFolder);
  if (!beat) {
    // A file being written, or damaged: the beat playing goes on, and this version is not tried
    // again until the file changes once more.
    if (header.kind == Work::kWatch) {
      // The stamps are refreshed, so the failed version is not retried every second.
      for (auto& [file, stamp] : kept_.sources) stamp = stampOf(file);
    }
    return LV2_WORKER_SUCCESS;
  }
  // The mixer and the pads are prepared here, on the worker, before the audio thread sees the
  // beat.
  useOnProducerSide(*beat);
  keep(*beat);
  const Response r{beat.release()};
  if (respond(handle, sizeof r, &r) != LV2_WORKER_SUCCESS) {
    // The host could not take the response, so the beat is freed here.
    delete r.beat;
    return LV2_WORKER_ERR_NO_SPACE;
  }
  return LV2_WORKER_SUCCESS;
}

// --- State ---

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle,
                              std::uint32_t, const LV2_Feature* const* features) {
  // Every path feature is optional; each missing one narrows what gets saved.
  const auto* mapPath =
      static_cast<const LV2_State_Map_Path*>(feature(features, LV2_STATE__mapPath));
  const auto* makePath =
      static_cast<const LV2_State_Make_Path*>(feature(features, LV2_STATE__makePath));
  const auto* freePath =
      static_cast<const LV2_State_Free_Path*>(feature(features, LV2_STATE__freePath));
  // Held so that `kept_` cannot change while it is being saved.
  std::lock_guard lock(workerMutex_);
  // With no beat loaded, nothing is stored.
  if (kept_.path.empty()) return LV2_STATE_SUCCESS;
  const Uris& u = *uris_;
  // Paths are stored as portable path atoms, made abstract (relative to the session where the host
  // can) by the host's mapping.
  const auto storePath = [&](LV2_URID key, const std::string& path) {
    const std::string value = mapped(mapPath, freePath, path, true);
    store(handle, key, value.c_str(), value.size() + 1, u.atomPath,
          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  };
  storePath(u.beat, kept_.path);
  // Without make-path, or when the beat's bytes could not be read, only the path is saved.
  if (!makePath || kept_.bytes.empty()) return LV2_STATE_SUCCESS;
  // A copy beside the session, so that it plays the same where the beat file is not.
  char* made = makePath->path(makePath->handle, "rytmora-beat");
  if (!made) return LV2_STATE_SUCCESS;
  const fs::path folder(made);
  if (freePath) {
    freePath->free_path(freePath->handle, made);
  } else {
    std::free(made);
  }
  std::error_code ec;
  // Errors are ignored here; a failure shows up in the write just below.
  fs::create_directories(folder, ec);
  // The copy keeps the original file's name.
  const fs::path copy = folder / fs::path(kept_.path).filename();
  if (!writeFile(copy.string(), kept_.bytes)) {
    lv2_log_error(&logger_, "rytmora: could not keep a copy of the beat in %s\n",
                  folder.string().c_str());
    return LV2_STATE_SUCCESS;
  }
  // An empty result removes any extras copy left from an earlier save.
  const std::string extras = extrasWithoutKit(kept_.extrasBytes);
  const fs::path extrasCopy = extrasPathFor(copy.string());
  if (!extras.empty()) {
    writeFile(extrasCopy.string(), extras);
  } else {
    fs::remove(extrasCopy, ec);
  }
  // The copy's path is stored only once the copy has been written.
  storePath(u.beatCopy, copy.string());
  // A project holds its own kit; a pattern or song with a user kit gets the kit's folder.
  const bool project = copy.extension() == ".rytmora-project";
  if (kept_.kit && !project) {
    const fs::path kit = folder / "kit";
    // The old kit folder is removed first, so files from an earlier kit do not linger in it.
    fs::remove_all(kit, ec);
    std::string why;
    if (saveKitFolder(*kept_.kit, kit.string(), why)) {
      storePath(u.kitCopy, kit.string());
    } else {
      lv2_log_error(&logger_, "rytmora: could not keep a copy of the kit: %s\n", why.c_str());
    }
  }
  return LV2_STATE_SUCCESS;
}

LV2_State_Status Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                 std::uint32_t, const LV2_Feature* const* features) {
  const auto* mapPath =
      static_cast<const LV2_State_Map_Path*>(feature(features, LV2_STATE__mapPath));
  const auto* freePath =
      static_cast<const LV2_State_Free_Path*>(feature(features, LV2_STATE__freePath));
  const Uris& u = *uris_;
  const auto retrievePath = [&](LV2_URID key) {
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, key, &size, &type, &flags);
    // A missing value, a value of another type or an empty value gives an empty string.
    if (!value || type != u.atomPath || size == 0) return std::string();
    const std::string path(static_cast<const char*>(value),
                           strnlen(static_cast<const char*>(value), size));
    return mapped(mapPath, freePath, path, false);
  };
  const std::string path = retrievePath(u.beat);
  // A state without a beat path restores nothing.
  if (path.empty()) return LV2_STATE_SUCCESS;
  const std::string copy = retrievePath(u.beatCopy);
  const std::string kitCopy = retrievePath(u.kitCopy);
  // Taken only after the host's values have been read.
  std::lock_guard lock(workerMutex_);
  // The beat file where the user keeps it, as it is now; where it is gone (the session moved to
  // another machine), the copy kept with the session.
  std::unique_ptr<LoadedBeat> beat;
  std::error_code ec;
  // The original path is loaded with no kit folder, so the beat plays its own kit.
  if (fs::exists(path, ec)) beat = load(path, "");
  // The copy is loaded with the kit copy; an empty kit copy means the copy's own kit.
  if (!beat && !copy.empty()) beat = load(copy, kitCopy);
  if (!beat) {
    lv2_log_error(&logger_, "rytmora: could not open the beat %s, and the state holds no copy\n",
                  path.c_str());
    return LV2_STATE_ERR_UNKNOWN;
  }
  useOnProducerSide(*beat);
  keep(*beat);
  // Handed to the next run(). A restored beat that no run() took yet was never seen by the audio
  // thread, so it is deleted here.
  delete restored_.exchange(beat.release(), std::memory_order_acq_rel);
  return LV2_STATE_SUCCESS;
}

}  // namespace ry::lv2
