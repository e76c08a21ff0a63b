// The loader's steps: find the kit file, read its plan, resolve every layer's file, read, decode
// and convert each file once, make the places. A name the kit may not use (out of its folder, not
// a regular file, over the size limit) ends the load with a message naming it; a missing or broken
// sample only silences what names it, all of them named in one note.
#include "files/KitLoader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <system_error>

#include "files/AtomicFile.h"
#include "files/KitArchive.h"
#include "files/KitReaders.h"
#include "files/MessageText.h"
#include "files/ProjectFile.h"
#include "files/ProjectRead.h"
#include "files/SfzGenerated.h"
#include "files/SfzReader.h"
#include "kit/Kit.h"
#include "sound/KitSamples.h"
#include "sound/SoundDecode.h"

namespace fs = std::filesystem;

namespace ry {

namespace {
// A path or name from a kit file, bounded and escaped: the file may name anything.
std::string quoted(const std::string& s) {
  return quotedForMessage(s, 300);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

KitLoadResult failed(std::string error) {
  KitLoadResult r;
  r.error = std::move(error);
  return r;
}

// One place's sound from its file's bytes; `file` names it in messages. Decoded and converted a
// chunk at a time: memory holds the file and the converted sound only.
std::shared_ptr<const SampleData> decodeSample(std::string_view bytes, const std::string& file,
                                               int mixerRate, float gain, float pan,
                                               std::string& error) {
  std::string why;
  auto made = decodeKitSound({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                             mixerRate, gain, pan, why);
  if (!made) error = "The sample " + quoted(file) + " was refused: " + why;
  return made;
}

// One place's sound from a file already resolved.
std::shared_ptr<const SampleData> readSound(const std::string& file, int mixerRate, float gain,
                                            float pan, std::string& error) {
  std::string bytes, why;
  if (!readWholeFile(file, bytes, &why, kMaxSampleFileBytes)) {
    error = "The sample " + quoted(file) + " could not be read: " + why;
    return nullptr;
  }
  return decodeSample(bytes, file, mixerRate, gain, pan, error);
}

// The path checks every kit's sample names pass, whatever holds its files: not empty, not
// absolute, no "..". The relative path, or "" with the fault in `error`.
std::string checkedRelative(const std::string& path, std::string& error) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  const fs::path rel(p);
  if (p.empty()) {
    error = "a sample has no file name";
    return {};
  }
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) {
    error = "the sample " + quoted(path) + " has an absolute path, which leaves the kit's folder";
    return {};
  }
  for (const auto& part : rel) {
    if (part == "..") {
      error = "the sample " + quoted(path) + " leaves the kit's folder (\"..\")";
      return {};
    }
  }
  return p;
}

// Where a kit's sample files are: a folder on disk, or the files held in memory. `resolve`
// checks a name the kit file gives and returns what `read` takes ("" and `error` on a fault;
// `missing` set when the fault is only that the file is not there); `read` gives the file's bytes
// (`keep` holds them when they had to be read; `refused` set when the file may not be read at all,
// a file over the size limit).
struct SampleFiles {
  std::function<std::string(const std::string& name, std::string& error, bool& missing)> resolve;
  std::function<bool(const std::string& resolved, std::string& keep, std::string_view& bytes,
                     std::string& error, bool& refused)>
      read;
  bool inMemory = false;
};

// Every sample a kit names, each file read and decoded once however many layers and instruments
// name it (a tom sample on four toms at four pitches is one buffer). A file that is missing or
// cannot be read or decoded is remembered with its fault, so that only what names it is silent.
class SampleStore {
 public:
  struct Sample {
    std::shared_ptr<const SampleData> samples;  // null: the file could not be read
    std::shared_ptr<const std::string> bytes;   // kept when the kit's files are held in memory
    std::string fault;                          // why it is silent
  };

  SampleStore(const SampleFiles& files, int mixerRate) : files_(files), mixerRate_(mixerRate) {}

  // Checks the name a layer gives; false (with `refusal`) only for a name the kit may not use at
  // all (out of its folder, a link out, not a regular file). A missing file is taken, silent.
  bool name(const std::string& file, std::string& refusal) {
    if (named_.count(file)) return true;
    std::string why;
    bool missing = false;
    const std::string resolved = files_.resolve(file, why, missing);
    if (resolved.empty() && !missing) {
      refusal = why;
      return false;
    }
    named_[file] = resolved;
    if (!resolved.empty() && !decoded_.count(resolved)) {
      decoded_[resolved] = {};
      order_.push_back(resolved);
    }
    return true;
  }

  int filesToRead() const { return static_cast<int>(order_.size()); }

  // Reads and decodes every file named; false (with `refusal`) for a file that may not be read
  // (over the size limit), or when `progress` asks to cancel (`refusal` empty).
  bool readAll(KitLoadProgress* progress, std::string& refusal) {
    for (const std::string& file : order_) {
      if (progress && progress->cancel.load()) return false;
      std::string keep, why;
      std::string_view bytes;
      bool refused = false;
      Sample& out = decoded_[file];
      if (!files_.read(file, keep, bytes, why, refused)) {
        if (refused) {
          refusal = "the sample " + quoted(file) + " could not be read: " + why;
          return false;
        }
        out.fault = why;
      } else {
        std::string error;
        out.samples =
            decodeKitSound({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                           mixerRate_, 1.0f, 0.0f, error);
        if (!out.samples) out.fault = error;
        // A sample held in memory has no file to copy from when the kit is saved: it keeps its
        // bytes.
        if (out.samples && files_.inMemory)
          out.bytes = std::make_shared<const std::string>(std::move(keep));
      }
      if (progress) progress->done.fetch_add(1);
    }
    return true;
  }

  // The sample a layer names (after name() and readAll()); `resolved` gets its path, `fault` why
  // it is silent when it is.
  const Sample* sample(const std::string& file, std::string& resolved, std::string& fault) const {
    const auto n = named_.find(file);
    resolved = n == named_.end() ? "" : n->second;
    if (resolved.empty()) {
      fault = "missing";
      return nullptr;
    }
    const Sample& s = decoded_.at(resolved);
    fault = s.fault;
    return s.samples ? &s : nullptr;
  }

 private:
  const SampleFiles& files_;
  int mixerRate_;
  std::map<std::string, std::string> named_;  // as the kit names it -> resolved ("" missing)
  std::map<std::string, Sample> decoded_;     // by resolved path
  std::vector<std::string> order_;            // resolved paths, in the kit's order
};

// The part of a sample a layer plays (an SFZ region's offset and end), counted in the file's
// frames and cut from the sound at the mixer's rate. The 8-bit copy stays whole.
std::shared_ptr<const SampleData> cutSound(const SampleData& whole, const KitLayerPlan& plan,
                                           int mixerRate) {
  const double scale = whole.fileRate > 0
                           ? static_cast<double>(mixerRate) / static_cast<double>(whole.fileRate)
                           : 1.0;
  const auto first = std::min<std::size_t>(
      whole.frames,
      static_cast<std::size_t>(std::llround(static_cast<double>(plan.offset) * scale)));
  std::size_t count = whole.frames - first;
  if (plan.frames > 0)
    count = std::min<std::size_t>(
        count, static_cast<std::size_t>(std::llround(static_cast<double>(plan.frames) * scale)));
  auto cut = std::make_shared<SampleData>();
  cut->bytes = whole.bytes;
  cut->frames = count;
  cut->fileRate = whole.fileRate;
  cut->placing = whole.placing;
  const auto part = [&](const std::vector<float>& padded) {
    std::vector<float> out(count + 4, 0.0f);
    std::copy_n(padded.begin() + 1 + static_cast<std::ptrdiff_t>(first), count, out.begin() + 1);
    return out;
  };
  cut->padded = part(whole.padded);
  if (whole.stereo()) cut->paddedRight = part(whole.paddedRight);
  return cut;
}

// The layers a place plays: as the kit lists them, or its one file for every velocity.
std::vector<KitLayerPlan> layersOf(const KitPlace& place) {
  if (!place.layers.empty()) return place.layers;
  KitLayerPlan one;
  one.file = place.file;
  return {one};
}

// An instrument of a kit made playable from the samples read: every layer whose sample could be
// read, with the instrument's gain and pitch folded into each; the loudest layer also stands for
// the whole sound where one buffer is asked for (Render Pattern's 8-bit copy, a pad's voice). The
// files of layers left silent are added to `silenced` ("file (why)"). A sound with no layer left
// is silent, its name kept.
KitSound makeSound(const KitPlace& place, const SampleStore& store, int mixerRate,
                   std::vector<std::string>& silenced) {
  KitSound s;
  s.name = place.name.empty() ? fs::path(place.file).stem().string() : place.name;
  s.gain = place.gain;
  s.pan = place.pan;
  s.rate = mixerRate;
  s.randomPitchCents = place.randomPitchCents;
  s.sequenceLength = place.sequenceLength;
  s.chokeGroup = place.chokeGroup;
  s.chokedBy = place.chokedBy;
  s.stopNote = place.stopNote;
  s.polyphony = place.polyphony;
  s.midiNote = place.midiNote;
  s.velocityCurve = place.velocityCurve;
  const KitLayer* loudest = nullptr;
  for (const KitLayerPlan& plan : layersOf(place)) {
    std::string resolved, fault;
    const SampleStore::Sample* sample = store.sample(plan.file, resolved, fault);
    if (!sample) {
      silenced.push_back(plan.file + " (" + fault + ")");
      continue;
    }
    KitLayer layer;
    layer.samples = plan.offset > 0 || plan.frames > 0 ? cutSound(*sample->samples, plan, mixerRate)
                                                       : sample->samples;
    layer.rate = mixerRate;
    layer.minVelocity = plan.minVelocity;
    layer.maxVelocity = plan.maxVelocity;
    layer.gain = place.gain * plan.gain;
    layer.pitchCents = place.pitchCents + plan.pitchCents;
    layer.sequencePosition = plan.sequencePosition;
    layer.randomLow = plan.randomLow;
    layer.randomHigh = plan.randomHigh;
    layer.source = resolved;
    layer.fileBytes = sample->bytes;
    s.layers.push_back(std::move(layer));
  }
  for (const KitLayer& layer : s.layers) {
    if (!loudest || layer.maxVelocity > loudest->maxVelocity ||
        (layer.maxVelocity == loudest->maxVelocity && layer.gain > loudest->gain))
      loudest = &layer;
  }
  if (!loudest) {
    s.samples = silentSound();
    return s;
  }
  s.samples = loudest->samples;
  s.source = loudest->source;
  s.fileBytes = loudest->fileBytes;
  return s;
}

// What the user is told of the samples left silent: one sentence, a few names then how many more.
std::string silencedNote(const std::vector<std::string>& silenced) {
  return std::to_string(silenced.size()) + (silenced.size() == 1 ? " sample is" : " samples are") +
         " silent, the rest of the kit plays: " + listForMessage(silenced, 4);
}

// The steps after the kit file is read: every path checked before any sound is read, then each
// sample read, decoded and converted once, then the places made from them.
KitLoadResult loadFromPlan(Parsed<KitPlan> plan, const std::string& kitName,
                           const std::string& kitFile, const SampleFiles& files, int mixerRate,
                           KitLoadProgress* progress) {
  if (!plan.value) {
    return failed("The kit file " + quoted(kitFile) + " is damaged or not a kit: " + plan.error +
                  ".");
  }
  SampleStore store(files, mixerRate);
  std::string why;
  // The 21 places, then the instruments beyond them, resolved and read alike.
  std::vector<const KitPlace*> planned;
  for (const KitPlace& place : plan.value->places) planned.push_back(&place);
  for (const KitPlace& place : plan.value->extra) planned.push_back(&place);
  for (const KitPlace* place : planned) {
    if (!place->filled) continue;
    for (const KitLayerPlan& layer : layersOf(*place)) {
      if (!store.name(layer.file, why))
        return failed("The kit " + quoted(kitFile) + " is refused: " + why + ".");
    }
  }
  if (progress) progress->total.store(store.filesToRead());
  if (!store.readAll(progress, why)) {
    if (why.empty()) {
      KitLoadResult r;
      r.cancelled = true;
      return r;
    }
    return failed("The kit " + quoted(kitFile) + " is refused: " + why + ".");
  }

  auto kit = std::make_shared<KitSet>();
  kit->name = plan.value->name.empty() ? kitName : plan.value->name;
  kit->origin = kitFile;
  std::vector<std::string> silenced;
  bool playable = false;
  for (std::size_t p = 0; p < kit->sounds.size(); ++p) {
    KitSound& s = kit->sounds[p];
    const KitPlace& place = plan.value->places[p];
    if (!place.filled) {
      s.name = "(empty)";
      s.samples = silentSound();
      s.rate = mixerRate;
      continue;
    }
    s = makeSound(place, store, mixerRate, silenced);
    playable = playable || !s.layers.empty();
  }
  for (const KitPlace& place : plan.value->extra) {
    if (!place.filled) continue;
    kit->extra.push_back(makeSound(place, store, mixerRate, silenced));
    playable = playable || !kit->extra.back().layers.empty();
  }
  if (!playable) {
    // Nothing would sound: the kit is not taken, and the first fault says why.
    std::string first = silenced.empty() ? "" : silenced.front();
    const std::size_t open = first.rfind(" (");
    const std::string file = open == std::string::npos ? first : first.substr(0, open);
    const std::string fault =
        open == std::string::npos ? "" : first.substr(open + 2, first.size() - open - 3);
    return failed(
        "The kit " + quoted(kitFile) + " has no sample that plays: the sample " + quoted(file) +
        (fault == "missing" ? " is missing" : " was refused: " + fault) +
        (silenced.size() > 1 ? " (and " + std::to_string(silenced.size() - 1) + " more)" : "") +
        ".");
  }
  KitLoadResult r;
  r.kit = std::move(kit);
  r.notes = std::move(plan.value->notes);
  if (!silenced.empty()) r.notes.push_back(silencedNote(silenced));
  return r;
}
}  // namespace

std::string resolveInsideFolder(const std::string& folder, const std::string& path,
                                std::string& error, bool* missing) {
  if (missing) *missing = false;
  const std::string checked = checkedRelative(path, error);
  if (checked.empty()) return {};
  const fs::path rel(checked);
  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) {
    error = "the kit's folder " + quoted(folder) + " cannot be read: " + ec.message();
    return {};
  }
  const fs::path full = fs::canonical(base / rel, ec);
  if (ec) {
    error = "the sample " + quoted((base / rel).string()) + " is missing";
    if (missing) *missing = true;
    return {};
  }
  const std::string b = base.string() + "/";
  if (full.string().compare(0, b.size(), b) != 0) {
    error = "the sample " + quoted((base / rel).string()) +
            " is a symbolic link that points out of the kit's folder";
    return {};
  }
  if (!fs::is_regular_file(full, ec)) {
    error = "the sample " + quoted(full.string()) + " is not a regular file";
    return {};
  }
  return full.string();
}

namespace {
// A file an SFZ on disk names, a sample or an #include: relative to the SFZ's folder or absolute,
// "..", and links followed wherever they lead, as libraries lay out their files ("Programs/" beside
// "Samples/"); the user chose the kit. It must still be a regular file.
std::string resolveForSfz(const std::string& folder, const std::string& path, const char* what,
                          std::string& error, bool* missing = nullptr) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty()) {
    error = std::string("a ") + what + " has no file name";
    return {};
  }
  const fs::path named = fs::path(p).is_absolute() ? fs::path(p) : fs::path(folder) / p;
  std::error_code ec;
  const fs::path full = fs::canonical(named, ec);
  if (ec) {
    error = std::string("the ") + what + " " + quoted(named.lexically_normal().string()) +
            " is missing";
    if (missing) *missing = true;
    return {};
  }
  if (!fs::is_regular_file(full, ec)) {
    error = std::string("the ") + what + " " + quoted(full.string()) + " is not a regular file";
    return {};
  }
  return full.string();
}
}  // namespace

std::shared_ptr<const KitSet> builtInKitSet() {
  static const std::shared_ptr<const KitSet> made = [] {
    auto kit = std::make_shared<KitSet>();
    kit->name = "Built-in";
    for (int k = 0; k < kKitPlaces; ++k) {
      KitSound& s = kit->sounds[static_cast<std::size_t>(k)];
      s.name = kit::shortName(k);
      s.samples = kitSamples(k);
      s.rate = kBuiltInRate;
    }
    return kit;
  }();
  return made;
}

KitLoadResult loadKit(const std::string& path, int mixerRate, KitLoadProgress* progress) {
  // A project's kit: what a beat saved after Open Project names as its kit's origin.
  if (lower(path).ends_with(kProjectExtension)) return loadProjectKit(path, mixerRate, progress);
  if (lower(path).ends_with(kKitArchiveExtension)) return loadKitArchive(path, mixerRate, progress);
  std::error_code ec;
  const fs::path given(path);
  fs::path kitFile;
  enum class Kind { kOwn, kHydrogen, kSfz } kind = Kind::kOwn;
  if (fs::is_directory(given, ec)) {
    if (fs::exists(given / kKitFileName, ec)) {
      kitFile = given / kKitFileName;
    } else if (fs::exists(given / "drumkit.xml", ec)) {
      kitFile = given / "drumkit.xml";
      kind = Kind::kHydrogen;
    } else {
      return failed("The folder " + quoted(path) + " holds no kit: neither " + kKitFileName +
                    " nor drumkit.xml is in it.");
    }
  } else {
    kitFile = given;
    const std::string name = lower(given.filename().string());
    if (name == "drumkit.xml") {
      kind = Kind::kHydrogen;
    } else if (given.extension() == ".sfz" || lower(given.extension().string()) == ".sfz") {
      kind = Kind::kSfz;
    } else if (name != kKitFileName) {
      return failed("The file " + quoted(path) + " is not a kit: a kit is a folder with a " +
                    kKitFileName + " or a drumkit.xml, or an .sfz file.");
    }
  }
  std::string text, why;
  if (!readWholeFile(kitFile.string(), text, &why, kMaxKitTextBytes)) {
    return failed("The kit file " + quoted(kitFile.string()) + " could not be read: " + why + ".");
  }
  const std::string folder = kitFile.parent_path().empty() ? "." : kitFile.parent_path().string();
  // An SFZ's #include is read here, resolved as its samples are and size-checked before reading.
  const SfzIncludeReader include = [&folder](const std::string& name, SfzIncluded& out,
                                             std::string& error) {
    out.id = resolveForSfz(folder, name, "file", error);
    return !out.id.empty() && readWholeFile(out.id, out.text, &error, kMaxKitTextBytes);
  };
  Parsed<KitPlan> plan = kind == Kind::kHydrogen ? readHydrogenKit(text)
                         : kind == Kind::kSfz    ? readSfzKit(text, include)
                                                 : readKitFile(text);
  SampleFiles files;
  files.resolve = [&folder, kind](const std::string& name, std::string& error, bool& missing) {
    missing = false;
    if (kind != Kind::kSfz) return resolveInsideFolder(folder, name, error, &missing);
    return isSfzGeneratedSound(name) ? name
                                     : resolveForSfz(folder, name, "sample", error, &missing);
  };
  files.read = [](const std::string& file, std::string& keep, std::string_view& bytes,
                  std::string& error, bool& refused) {
    if (isSfzGeneratedSound(file)) {
      keep = sfzGeneratedWav(file);
    } else {
      std::error_code ec;
      const auto size = fs::file_size(file, ec);
      // Over the limit, or no longer a regular file: not a fault of one sample but a kit that may
      // not be read.
      if (!ec && size > kMaxSampleFileBytes) refused = true;
      if (!fs::is_regular_file(file, ec)) refused = true;
      if (!readWholeFile(file, keep, &error, kMaxSampleFileBytes)) return false;
    }
    bytes = keep;
    return true;
  };
  KitLoadResult r = loadFromPlan(std::move(plan), given.filename().string(), kitFile.string(),
                                 files, mixerRate, progress);
  if (r.kit) {
    auto kit = std::const_pointer_cast<KitSet>(r.kit);
    kit->origin = fs::absolute(kitFile, ec).string();
  }
  return r;
}

KitLoadResult loadKitFromEntries(std::span<const KitFileEntry> entries, const std::string& where,
                                 int mixerRate, KitLoadProgress* progress) {
  const auto named = [entries](const std::string& name) -> const KitFileEntry* {
    for (const KitFileEntry& e : entries) {
      if (e.name == name) return &e;
    }
    return nullptr;
  };
  // Our own kit file first, as in a folder; else a Hydrogen drumkit.xml (a .h2drumkit archive).
  std::string kitName = kKitFileName;
  const KitFileEntry* kitText = named(kitName);
  if (!kitText) kitText = named(kitName = "drumkit.xml");
  if (!kitText)
    return failed("The folder " + quoted(where) + " holds no kit: neither " + kKitFileName +
                  " nor drumkit.xml is in it.");
  const std::string kitFile = where + "/" + kitName;
  std::string text, why;
  if (kitText->size > kMaxKitTextBytes || !kitText->read(text, why)) {
    if (why.empty()) why = "it is larger than a kit file can be";
    return failed("The kit file " + quoted(kitFile) + " could not be read: " + why + ".");
  }
  SampleFiles files;
  files.inMemory = true;
  files.resolve = [&where, &kitName, named](const std::string& name, std::string& error,
                                            bool& missing) -> std::string {
    const std::string checked = checkedRelative(name, error);
    if (checked.empty()) return {};
    const std::string plain = fs::path(checked).lexically_normal().string();
    if (plain != kitName && named(plain)) return where + "/" + plain;
    error = "the sample " + quoted(where + "/" + checked) + " is missing";
    missing = true;
    return {};
  };
  files.read = [&where, named](const std::string& file, std::string& keep, std::string_view& bytes,
                               std::string& error, bool& refused) {
    const KitFileEntry* entry = named(file.substr(where.size() + 1));
    if (!entry) {
      error = "it is missing";
      return false;
    }
    if (entry->size > kMaxSampleFileBytes) {
      error = "it is larger than a sample can be";
      refused = true;
      return false;
    }
    if (!entry->read(keep, error)) return false;
    bytes = keep;
    return true;
  };
  return loadFromPlan(kitName == kKitFileName ? readKitFile(text) : readHydrogenKit(text),
                      fs::path(where).filename().string(), kitFile, files, mixerRate, progress);
}

KitLoadResult replaceKitSound(const std::shared_ptr<const KitSet>& kit, int place,
                              const std::string& file, int mixerRate) {
  if (place < 0 || place >= kKitPlaces)
    return failed("There is no kit place " + std::to_string(place + 1) + ".");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    return failed("The sample " + quoted(file) + " is not a regular file.");
  std::string error;
  auto samples = readSound(file, mixerRate, 1.0f, 0.0f, error);
  if (!samples) return failed(error + ".");
  auto next = std::make_shared<KitSet>(kit ? *kit : *builtInKitSet());
  if (!kit) next->name = "Built-in, changed";
  KitSound& s = next->sounds[static_cast<std::size_t>(place)];
  s = KitSound{};
  s.samples = std::move(samples);
  s.name = fs::path(file).stem().string();
  s.source = fs::absolute(file, ec).string();
  s.rate = mixerRate;
  // One layer for every velocity: it plays at its own pitch and level curve, as a kit's sounds.
  KitLayer layer;
  layer.samples = s.samples;
  layer.rate = mixerRate;
  layer.source = s.source;
  s.layers.push_back(std::move(layer));
  KitLoadResult r;
  r.kit = std::move(next);
  return r;
}

std::string kitNotesMessage(const std::vector<std::string>& notes) {
  std::string text;
  for (const auto& n : notes) text += (text.empty() ? "" : "\n") + n + ".";
  return text;
}

std::string kitLoadedMessage(const std::string& name, const std::vector<std::string>& notes) {
  std::string text = "The kit " + quoted(name) + " is loaded.";
  for (const auto& n : notes) text += "\n" + n + ".";
  return text;
}

std::string kitFallbackMessage(const std::string& beatPath, const std::string& why) {
  return "The kit of " + quoted(beatPath) +
         " could not be loaded; the built-in kit plays instead.\n" + why;
}

}  // namespace ry
