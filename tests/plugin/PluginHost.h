// A small LV2 host inside the tests: maps URIs, runs the plugin's worker on request, feeds the
// control port with transport reports, notes and the beat file, and keeps the outputs. Nothing it
// does while run() is called allocates (fixed buffers, a fixed worker queue), so a test can count
// the plugin's own allocations around run().
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/LoadedBeat.h"
#include "plugin/Plugin.h"

namespace ry::test {

// Beats the tests' loader hands out by path, as if read from a file.
inline std::map<std::string, BeatSource>& testBeats() {
  // One map for the whole process, shared by every host; a test fills it before chooseBeat names a
  // path.
  static std::map<std::string, BeatSource> beats;
  return beats;
}

// Stands in for the plugin's beat loader: the int argument is ignored, an unknown path fails with
// "no such beat", and a known one comes back with its kit folder, one source stamped by
// lv2::stampOf, and the drum note map.
inline std::unique_ptr<lv2::LoadedBeat> loadTestBeat(const std::string& path,
                                                     const std::string& kitFolder, int,
                                                     std::string& error) {
  const auto it = testBeats().find(path);
  if (it == testBeats().end()) {
    error = "no such beat";
    return nullptr;
  }
  auto beat = std::make_unique<lv2::LoadedBeat>();
  beat->beat = it->second;
  beat->path = path;
  beat->kitFolder = kitFolder;
  beat->sources.emplace_back(path, lv2::stampOf(path));
  beat->noteKit = lv2::drumNoteMap();
  return beat;
}

// A beat whose channel c plays kit sound kits[c] on the steps set in rows[c] ('x' set).
inline BeatSource beatOf(const std::vector<std::pair<int, std::string>>& rows) {
  // Channels past rows.size() keep their defaults; steps past a row's string keep theirs, and any
  // character but 'x' clears a step.
  BeatSource b;
  for (std::size_t c = 0; c < rows.size(); ++c) {
    PlayChannel& ch = b.state.channels[c];
    ch.active = kTrue;
    ch.switchValue = 1;
    ch.hasSound = true;
    ch.chooserIndex = rows[c].first;
    ch.voice = {true, static_cast<std::int16_t>(rows[c].first), 1, 0, 0, 0};
    for (int s = 0; s < kSteps && s < static_cast<int>(rows[c].second.size()); ++s)
      ch.stepOn[s] = rows[c].second[static_cast<std::size_t>(s)] == 'x' ? 1 : 0;
  }
  return b;
}

// The same pattern stored as slot s of `beat`.
inline void storeAsSlot(BeatSource& beat, int s, const BeatSource& pattern) {
  // All kChannels channels of the pattern are copied, switched on or not.
  PlaySlot& slot = beat.state.slotBank[static_cast<std::size_t>(s)];
  slot.recallable = true;
  slot.tempoSlider = pattern.state.tempoSlider;
  for (int c = 0; c < kChannels; ++c) {
    const PlayChannel& ch = pattern.state.channels[c];
    slot.soundIndex[c] = static_cast<std::int16_t>(ch.chooserIndex);
    slot.checked[c] = static_cast<std::int16_t>(ch.switchValue);
    slot.pitch[c] = ch.pitchSlider;
    slot.volume[c] = ch.volumeSlider;
    slot.pan[c] = ch.panSlider;
    // The slot keeps steps step by step: channel c's step j sits at j * kChannels + c.
    for (int j = 0; j < kSteps; ++j) slot.stepOn[j * kChannels + c] = ch.stepOn[j];
  }
}

struct NoteOut {
  // Counted from the host's first run: the block's start frame plus the event's offset in it.
  std::int64_t frame;
  std::uint8_t status, key, velocity;
};

class PluginHost {
 public:
  // Byte size of each atom buffer; run() accepts blocks up to kMaxBlock frames because each audio
  // buffer holds that many; the worker queue holds kWorkSlots jobs of at most kWorkBytes each.
  static constexpr std::uint32_t kAtomCapacity = 1 << 16;
  static constexpr std::uint32_t kMaxBlock = 4096;
  static constexpr int kWorkSlots = 64;
  static constexpr std::size_t kWorkBytes = 4200;

  PluginHost(double rate, bool channels, lv2::BeatLoader loader = &loadTestBeat)
      : rate_(rate), channels_(channels) {
    // The features point back at this object, so they must be filled before instantiate and the
    // host cannot be copied.
    uridMap_ = {this, &PluginHost::mapUri};
    schedule_ = {this, &PluginHost::scheduleWork};
    mapFeature_ = {LV2_URID__map, &uridMap_};
    scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
    features_ = {&mapFeature_, &scheduleFeature_, nullptr};
    // On a fresh host these URIs get ids 1 to 21 in the order listed, Sequence first and beat
    // last.
    for (const char* uri :
         {LV2_ATOM__Sequence,  LV2_ATOM__Object,         LV2_ATOM__Path,        LV2_ATOM__URID,
          LV2_ATOM__Float,     LV2_ATOM__Long,           LV2_ATOM__Double,      LV2_ATOM__Int,
          LV2_MIDI__MidiEvent, LV2_PATCH__Set,           LV2_PATCH__property,   LV2_PATCH__value,
          LV2_TIME__Position,  LV2_TIME__frame,          LV2_TIME__speed,       LV2_TIME__bar,
          LV2_TIME__barBeat,   LV2_TIME__beatsPerMinute, LV2_TIME__beatsPerBar, LV2_TIME__beatUnit,
          LV2_TIME__beat})
      map(uri);
    // Descriptor 1 has per-channel outputs, 0 only the master pair.
    descriptor_ = lv2::descriptor(channels ? 1 : 0, loader);
    // instantiated() reports whether this returned a handle.
    handle_ = descriptor_->instantiate(descriptor_, rate, "", features_.data());
    worker_ = static_cast<const LV2_Worker_Interface*>(
        descriptor_->extension_data(LV2_WORKER__interface));
    state_ =
        static_cast<const LV2_State_Interface*>(descriptor_->extension_data(LV2_STATE__interface));
    lv2_atom_forge_init(&forge_, &uridMap_);
    const std::uint32_t ports = channels ? lv2::kPortsWithChannels : lv2::kPortsMasterOnly;
    audio_.resize(ports);
    // Every audio port gets its own kMaxBlock-sample buffer; collect() reads them back after each
    // run.
    for (std::uint32_t p = lv2::kMasterLeft; p < ports; ++p) {
      audio_[p].assign(kMaxBlock, 0.0f);
      descriptor_->connect_port(handle_, p, audio_[p].data());
    }
    descriptor_->connect_port(handle_, lv2::kControlIn, control_.data());
    descriptor_->connect_port(handle_, lv2::kNotifyOut, notify_.data());
    descriptor_->connect_port(handle_, lv2::kMidiOut, midi_.data());
    // These three ports read the members directly, so setPattern, setLevel and setLimiter act from
    // the next run on.
    descriptor_->connect_port(handle_, lv2::kPatternIn, &pattern_);
    descriptor_->connect_port(handle_, lv2::kLevelIn, &level_);
    descriptor_->connect_port(handle_, lv2::kLimiterIn, &limiter_);
    descriptor_->activate(handle_);
    // Opens the first control sequence so events can be queued before the first run.
    beginInput();
  }
  ~PluginHost() {
    // cleanup only for a plugin that was instantiated.
    if (handle_) descriptor_->cleanup(handle_);
  }
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Set while the plugin's audio-thread functions run (run, work_response), for a test that
  // counts what they allocate.
  static inline bool* countRun = nullptr;

  bool instantiated() const { return handle_ != nullptr; }
  // The same ids the plugin gets through the map feature.
  LV2_URID map(const char* uri) { return mapUri(this, uri); }

  // --- What goes into the next run's control port.
  // `transportFrame`: the transport's own frame, as a host reports it; negative: this run's frame.
  void position(std::uint32_t at, double speed, double beat, double bpm, double beatsPerBar = 4.0,
                std::int64_t transportFrame = -1) {
    // Each event is stamped with its offset in the coming block and goes into the sequence in the
    // order of the calls.
    lv2_atom_forge_frame_time(&forge_, at);
    LV2_Atom_Forge_Frame f;
    lv2_atom_forge_object(&forge_, &f, 0, map(LV2_TIME__Position));
    // The bar is the beat divided by beatsPerBar, cut toward zero, and barBeat the rest: beat 9.5
    // at 4 per bar is bar 2, barBeat 1.5.
    const auto bar = static_cast<std::int64_t>(beat / beatsPerBar);
    lv2_atom_forge_key(&forge_, map(LV2_TIME__frame));
    lv2_atom_forge_long(&forge_, transportFrame >= 0 ? transportFrame : frame_ + at);
    lv2_atom_forge_key(&forge_, map(LV2_TIME__speed));
    lv2_atom_forge_float(&forge_, static_cast<float>(speed));
    lv2_atom_forge_key(&forge_, map(LV2_TIME__bar));
    lv2_atom_forge_long(&forge_, bar);
    lv2_atom_forge_key(&forge_, map(LV2_TIME__barBeat));
    lv2_atom_forge_float(&forge_,
                         static_cast<float>(beat - static_cast<double>(bar) * beatsPerBar));
    lv2_atom_forge_key(&forge_, map(LV2_TIME__beatUnit));
    // The beat unit is 4 in every report.
    lv2_atom_forge_int(&forge_, 4);
    lv2_atom_forge_key(&forge_, map(LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&forge_, static_cast<float>(beatsPerBar));
    lv2_atom_forge_key(&forge_, map(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge_, static_cast<float>(bpm));
    lv2_atom_forge_pop(&forge_, &f);
  }
  void note(std::uint32_t at, std::uint8_t key, std::uint8_t velocity) {
    // A MIDI note-on on channel 10 with the given key and velocity.
    const std::uint8_t bytes[3] = {0x99, key, velocity};
    lv2_atom_forge_frame_time(&forge_, at);
    lv2_atom_forge_atom(&forge_, 3, map(LV2_MIDI__MidiEvent));
    lv2_atom_forge_write(&forge_, bytes, 3);
  }
  void chooseBeat(const std::string& path) {
    // A patch:Set of the beat property with the path as its value, at the block's first frame.
    lv2_atom_forge_frame_time(&forge_, 0);
    LV2_Atom_Forge_Frame f;
    lv2_atom_forge_object(&forge_, &f, 0, map(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge_, map(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge_, map(lv2::kBeatUri));
    lv2_atom_forge_key(&forge_, map(LV2_PATCH__value));
    lv2_atom_forge_path(&forge_, path.c_str(), static_cast<std::uint32_t>(path.size()));
    lv2_atom_forge_pop(&forge_, &f);
  }
  void setPattern(float p) { pattern_ = p; }
  void setLevel(float db) { level_ = db; }
  void setLimiter(bool on) { limiter_ = on ? 1.0f : 0.0f; }

  // One block; the notes and sound it wrote are kept (when `keep`).
  void run(std::uint32_t frames, bool keep = true) {
    // Closes the sequence opened by beginInput, so the control port holds everything queued since
    // the last run.
    lv2_atom_forge_pop(&forge_, &inputFrame_);
    // Output ports are told their free space in atom.size before each run; the plugin writes its
    // sequence over it.
    notify_[0].atom.size = kAtomCapacity - sizeof(LV2_Atom);
    notify_[0].atom.type = 0;
    midi_[0].atom.size = kAtomCapacity - sizeof(LV2_Atom);
    midi_[0].atom.type = 0;
    // The flag is up only while the plugin's run executes, not while output is collected.
    if (countRun) *countRun = true;
    descriptor_->run(handle_, frames);
    if (countRun) *countRun = false;
    if (keep) collect(frames);
    // The frame count advances even when the output is discarded.
    frame_ += frames;
    beginInput();
  }
  // Runs the worker's jobs and hands its responses to the plugin, as a host does after run().
  int runWorker() {
    int n = 0;
    // Jobs are taken in the order they were scheduled; each response the worker sends lands in
    // responses_ through respond.
    while (workRead_ != workWrite_) {
      const WorkItem& item = work_[static_cast<std::size_t>(workRead_ % kWorkSlots)];
      worker_->work(handle_, &PluginHost::respond, this, item.size, item.bytes.data());
      ++workRead_;
      ++n;
    }
    deliverResponses();
    return n;
  }
  // The worker's responses, delivered; split from runWorker for a test that counts them.
  void deliverResponses() {
    // Responses are handed over in the order they were sent, and the list is emptied afterwards.
    for (const auto& r : responses_) {
      if (countRun) *countRun = true;
      worker_->work_response(handle_, static_cast<std::uint32_t>(r.size()), r.data());
      if (countRun) *countRun = false;
    }
    responses_.clear();
  }
  std::size_t responsesWaiting() const { return responses_.size(); }

  // --- State, kept as the host would in memory; paths through the given folder.
  struct Stored {
    // The saved bytes and the URID of their type.
    std::vector<std::uint8_t> value;
    std::uint32_t type;
  };
  std::map<LV2_URID, Stored> save(const std::string& folder) {
    std::map<LV2_URID, Stored> kept;
    // The folder must be set before save, because makePath and the path mapping read it during the
    // call.
    saveFolder_ = folder;
    LV2_State_Make_Path makePath{this, &PluginHost::makePath};
    LV2_State_Map_Path mapPath{this, &PluginHost::abstractPath, &PluginHost::absolutePath};
    LV2_Feature make{LV2_STATE__makePath, &makePath}, mapF{LV2_STATE__mapPath, &mapPath};
    const LV2_Feature* features[] = {&make, &mapF, nullptr};
    state_->save(handle_, &PluginHost::store, &kept, 0, features);
    return kept;
  }
  LV2_State_Status restore(const std::map<LV2_URID, Stored>& kept, const std::string& folder) {
    saveFolder_ = folder;
    LV2_State_Map_Path mapPath{this, &PluginHost::abstractPath, &PluginHost::absolutePath};
    LV2_Feature mapF{LV2_STATE__mapPath, &mapPath};
    const LV2_Feature* features[] = {&mapF, nullptr};
    // retrieve only reads the map; the cast fits the handle type.
    return state_->restore(handle_, &PluginHost::retrieve,
                           const_cast<std::map<LV2_URID, Stored>*>(&kept), 0, features);
  }

  // --- What came out.
  std::vector<NoteOut> notes;      // every MIDI event, on the plugin's frames
  // Appended on every kept run; channelLeft only fills for a host with channel outputs.
  std::vector<float> left, right;  // the master
  std::array<std::vector<float>, kChannels> channelLeft;
  std::vector<std::string> pathsShown;  // the beat files the plugin reported on its notify port
  std::int64_t frame() const { return frame_; }
  // Clears notes and audio; pathsShown is kept.
  void forgetOutput() {
    notes.clear();
    left.clear();
    right.clear();
    for (auto& c : channelLeft) c.clear();
  }

 private:
  struct WorkItem {
    // A fixed array per slot, so scheduling a job copies without allocating.
    std::uint32_t size = 0;
    std::array<std::uint8_t, kWorkBytes> bytes{};
  };

  void beginInput() {
    // The forge writes into the control port's buffer, up to kAtomCapacity bytes, from its start.
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(control_.data()),
                              kAtomCapacity);
    lv2_atom_forge_sequence_head(&forge_, &inputFrame_, 0);
  }

  // Runs before frame_ advances, so note frames are relative to the block just run; `frames` must
  // not exceed kMaxBlock.
  void collect(std::uint32_t frames) {
    left.insert(left.end(), audio_[lv2::kMasterLeft].begin(),
                audio_[lv2::kMasterLeft].begin() + frames);
    right.insert(right.end(), audio_[lv2::kMasterRight].begin(),
                 audio_[lv2::kMasterRight].begin() + frames);
    if (channels_) {
      for (int c = 0; c < kChannels; ++c) {
        const auto& port = audio_[lv2::kFirstChannelOut + 2 * static_cast<std::uint32_t>(c)];
        channelLeft[c].insert(channelLeft[c].end(), port.begin(), port.begin() + frames);
      }
    }
    LV2_ATOM_SEQUENCE_FOREACH(midi_.data(), ev) {
      if (ev->body.type != map(LV2_MIDI__MidiEvent)) continue;
      const auto* b = reinterpret_cast<const std::uint8_t*>(&ev->body + 1);
      notes.push_back({frame_ + ev->time.frames, b[0], b[1], b[2]});
    }
    LV2_ATOM_SEQUENCE_FOREACH(notify_.data(), ev) {
      const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
      // Only patch:Set objects count, and their value body is read as a C string.
      if (obj->body.otype != map(LV2_PATCH__Set)) continue;
      const LV2_Atom* value = nullptr;
      lv2_atom_object_get(obj, map(LV2_PATCH__value), &value, 0);
      if (value) pathsShown.emplace_back(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)));
    }
  }

  static LV2_URID mapUri(LV2_URID_Map_Handle h, const char* uri) {
    auto* self = static_cast<PluginHost*>(h);
    const auto it = self->uris_.find(uri);
    if (it != self->uris_.end()) return it->second;
    // A new URI gets the next id from 1 up, so 0 is never handed out and a repeated URI gets the
    // same id.
    const auto id = static_cast<LV2_URID>(self->uris_.size() + 1);
    self->uris_.emplace(uri, id);
    return id;
  }
  static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle h, std::uint32_t size,
                                        const void* data) {
    auto* self = static_cast<PluginHost*>(h);
    // Refuses a job larger than kWorkBytes, or one when 64 jobs are waiting: with workWrite_ 70
    // and workRead_ 6 the queue is full.
    if (size > kWorkBytes || self->workWrite_ - self->workRead_ >= kWorkSlots)
      return LV2_WORKER_ERR_NO_SPACE;
    // The counters only grow; the slot is the write count modulo kWorkSlots.
    WorkItem& item = self->work_[static_cast<std::size_t>(self->workWrite_ % kWorkSlots)];
    item.size = size;
    std::memcpy(item.bytes.data(), data, size);
    ++self->workWrite_;
    return LV2_WORKER_SUCCESS;
  }
  static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, std::uint32_t size,
                                   const void* data) {
    auto* self = static_cast<PluginHost*>(h);
    const auto* b = static_cast<const std::uint8_t*>(data);
    // Each response is copied, since the worker's data need not outlive the call.
    self->responses_.emplace_back(b, b + size);
    return LV2_WORKER_SUCCESS;
  }
  static LV2_State_Status store(LV2_State_Handle h, std::uint32_t key, const void* value,
                                std::size_t size, std::uint32_t type, std::uint32_t) {
    auto* kept = static_cast<std::map<LV2_URID, Stored>*>(h);
    const auto* b = static_cast<const std::uint8_t*>(value);
    (*kept)[key] = {std::vector<std::uint8_t>(b, b + size), type};
    return LV2_STATE_SUCCESS;
  }
  static const void* retrieve(LV2_State_Handle h, std::uint32_t key, std::size_t* size,
                              std::uint32_t* type, std::uint32_t* flags) {
    auto* kept = static_cast<std::map<LV2_URID, Stored>*>(h);
    const auto it = kept->find(key);
    // A missing key returns nullptr and leaves size, type and flags untouched.
    if (it == kept->end()) return nullptr;
    *size = it->second.value.size();
    *type = it->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // Points into the caller's map, so the map must outlive restore.
    return it->second.value.data();
  }
  static char* dup(const std::string& s) {
    // Allocated with malloc, so the receiver can release it with free().
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
  }
  // Paths inside the state's folder are kept relative to it, as hosts do.
  static char* makePath(LV2_State_Make_Path_Handle h, const char* path) {
    return dup(static_cast<PluginHost*>(h)->saveFolder_ + "/" + path);
  }
  static char* abstractPath(LV2_State_Map_Path_Handle h, const char* path) {
    const std::string& folder = static_cast<PluginHost*>(h)->saveFolder_;
    const std::string p(path);
    // The folder is stripped only when a '/' follows it: with folder "/f", "/f/a.beat" becomes
    // "a.beat" and "/fx/a" stays as it is.
    if (p.rfind(folder + "/", 0) == 0) return dup(p.substr(folder.size() + 1));
    return dup(p);
  }
  static char* absolutePath(LV2_State_Map_Path_Handle h, const char* path) {
    const std::string p(path);
    // Absolute paths stay as they are; relative ones are joined to the folder.
    if (!p.empty() && p[0] == '/') return dup(p);
    return dup(static_cast<PluginHost*>(h)->saveFolder_ + "/" + p);
  }

  double rate_;
  bool channels_;
  std::map<std::string, LV2_URID> uris_;
  LV2_URID_Map uridMap_{};
  LV2_Worker_Schedule schedule_{};
  LV2_Feature mapFeature_{}, scheduleFeature_{};
  std::array<const LV2_Feature*, 3> features_{};
  const LV2_Descriptor* descriptor_ = nullptr;
  LV2_Handle handle_ = nullptr;
  const LV2_Worker_Interface* worker_ = nullptr;
  const LV2_State_Interface* state_ = nullptr;
  LV2_Atom_Forge forge_{};
  LV2_Atom_Forge_Frame inputFrame_{};
  // Sequences as elements keep the buffer aligned for atoms; the extra element makes it at least
  // kAtomCapacity bytes.
  std::vector<LV2_Atom_Sequence> control_ =
      std::vector<LV2_Atom_Sequence>(kAtomCapacity / sizeof(LV2_Atom_Sequence) + 1);
  // Declared after control_, so each output buffer copies its size.
  std::vector<LV2_Atom_Sequence> notify_ = control_;
  std::vector<LV2_Atom_Sequence> midi_ = control_;
  std::vector<std::vector<float>> audio_;
  float pattern_ = 0.0f, level_ = 0.0f, limiter_ = 0.0f;
  std::int64_t frame_ = 0;
  std::array<WorkItem, kWorkSlots> work_{};
  // Only ever increase; their difference is the number of jobs waiting.
  std::int64_t workRead_ = 0, workWrite_ = 0;
  std::vector<std::vector<std::uint8_t>> responses_;
  std::string saveFolder_;
};

}  // namespace ry::test
