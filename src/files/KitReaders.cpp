// The kit readers. Numbers are read with from_chars and checked to be finite and in range, so a
// hostile file can only be turned down, never make a place louder than a full scale times the
// bounded gain.
#include "files/KitReaders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

#include "files/MessageText.h"
#include "files/MiniXml.h"

namespace ry {

namespace {
// Bounds every gain read here: a place's gain in our own file, a Hydrogen layer's gain after its
// component's gain is multiplied in, and an instrument's volume times its gain; for example, a
// layer gain of 4 in a component of gain 5 gives 20, and that layer is refused.
constexpr float kMaxGain = 16.0f;  // +24 dB; a kit asking for more is damaged

// Strips only spaces, tabs, CR and LF from both ends and returns a copy, so the number readers
// below can point into its own storage.
std::string trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The whole trimmed text must be one number: "1.5x" and "" give nothing, and so does "inf" or
// "nan", which from_chars accepts but isfinite rejects.
std::optional<double> number(std::string_view s) {
  const std::string t = trim(s);
  double v = 0;
  const char* end = t.data() + t.size();
  const auto [p, ec] = std::from_chars(t.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Any trailing text makes the parse fail, so "3.0" gives nothing, and a value too large for int
// fails through the error code.
std::optional<int> integer(std::string_view s) {
  const std::string t = trim(s);
  int v = 0;
  const char* end = t.data() + t.size();
  const auto [p, ec] = std::from_chars(t.data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

// A file name must be non-empty, shorter than 1024 bytes and free of NUL.
bool validFileName(const std::string& f) {
  return !f.empty() && f.size() < 1024 && f.find('\0') == std::string::npos;
}

// Only the error is set, so callers know a refusal by its missing value.
template <class T>
Parsed<T> refuse(std::string why) {
  Parsed<T> out;
  out.error = std::move(why);
  return out;
}
}  // namespace

// --- our own kit file ---

Parsed<KitPlan> readKitFile(std::string_view text) {
  // The size is checked before any line is scanned.
  if (text.size() > kMaxKitTextBytes) return refuse<KitPlan>("it is too large for a kit file");
  KitPlan plan;
  KitPlace* place = nullptr;
  int lineNo = 0;
  bool headed = false;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string line = trim(text.substr(0, nl));
    // A last line with no newline ends the loop by consuming the rest of the text.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    // Line numbers count blank and comment lines too, so messages match what a user sees in an
    // editor.
    const std::string at = "line " + std::to_string(lineNo) + ": ";
    // Blank and '#' lines are skipped everywhere, even before the header.
    if (line.empty() || line[0] == '#') continue;
    if (!headed) {
      if (line != "rytmora-kit 1") return refuse<KitPlan>("it is not a Rytmora kit file");
      headed = true;
      continue;
    }
    if (line.front() == '[') {
      // "[5]" gives 5 and place index 4, and since integer trims, "[ 5 ]" works too; "[5" or "[x]"
      // gives nothing and is refused.
      const auto n = line.back() == ']' ? integer(line.substr(1, line.size() - 2)) : std::nullopt;
      if (!n || *n < 1 || *n > kKitPlaces)
        return refuse<KitPlan>(at + "a place is [1] to [21], not " + quotedForMessage(line));
      place = &plan.places[static_cast<std::size_t>(*n - 1)];
      // A place counts as filled as soon as its header is seen, so a header with no keys still
      // fails the file check at the end.
      if (place->filled)
        return refuse<KitPlan>(at + "place " + quotedForMessage(line) + " is given twice");
      place->filled = true;
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : trim(line.substr(space + 1));
    // Before the first place header, only the kit's own name may appear.
    if (!place) {
      if (key != "name")
        return refuse<KitPlan>(at + quotedForMessage(key) + " before the first place");
      plan.name = value;
      continue;
    }
    // A key repeated within a place overwrites its earlier value.
    if (key == "name") {
      place->name = value;
    } else if (key == "file") {
      if (!validFileName(value)) return refuse<KitPlan>(at + "a file name is missing");
      place->file = value;
    } else if (key == "gain" || key == "pan") {
      const auto v = number(value);
      const bool gain = key == "gain";
      // Gain must lie in 0..16 and pan in -1..1, ends included; "gain 20" refuses the file.
      if (!v || (gain ? (*v < 0 || *v > kMaxGain) : (*v < -1 || *v > 1)))
        return refuse<KitPlan>(at + "the " + key + " " + quotedForMessage(value) +
                               " is out of range");
      (gain ? place->gain : place->pan) = static_cast<float>(*v);
    } else {
      return refuse<KitPlan>(at + quotedForMessage(key) + " is not a kit file key");
    }
  }
  // A text of only blank and comment lines never reaches the header.
  if (!headed) return refuse<KitPlan>("it is empty");
  // Each place opened by a header must have named a file.
  for (std::size_t p = 0; p < plan.places.size(); ++p) {
    if (plan.places[p].filled && plan.places[p].file.empty())
      return refuse<KitPlan>("place [" + std::to_string(p + 1) + "] names no file");
  }
  Parsed<KitPlan> out;
  out.value = std::move(plan);
  return out;
}

std::string writeKitFile(const KitPlan& plan) {
  // CR and LF become spaces so a value can never start a line of its own, and trimming matches
  // what the reader does on reading it back.
  auto oneLine = [](std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return trim(s);
  };
  std::string out = "rytmora-kit 1\nname " + oneLine(plan.name) + "\n";
  for (std::size_t p = 0; p < plan.places.size(); ++p) {
    const KitPlace& place = plan.places[p];
    if (!place.filled) continue;
    char numbers[64];
    // Six significant digits, so 0.1234567 is written as 0.123457 and reads back rounded.
    std::snprintf(numbers, sizeof numbers, "gain %.6g\npan %.6g\n", place.gain, place.pan);
    out += "\n[" + std::to_string(p + 1) + "]\nname " + oneLine(place.name) + "\nfile " +
           oneLine(place.file) + "\n" + numbers;
  }
  return out;
}

// --- Hydrogen ---

namespace {
// The first of a few spellings of a setting that files of different ages give.
const XmlElement* childOf(const XmlElement& e, std::initializer_list<const char*> names) {
  // The order of the list decides which spelling wins when a file has several.
  for (const char* n : names) {
    if (const XmlElement* c = e.child(n)) return c;
  }
  return nullptr;
}
}  // namespace

Parsed<KitPlan> readHydrogenKit(std::string_view text) {
  // An XML error is passed on unchanged.
  Parsed<XmlElement> xml = parseXml(text);
  if (!xml.value) return refuse<KitPlan>(xml.error);
  const XmlElement& root = *xml.value;
  if (root.name != "drumkit_info") return refuse<KitPlan>("it is not a Hydrogen drumkit.xml");
  KitPlan plan;
  plan.name = root.childText("name");
  const XmlElement* list = root.child("instrumentList");
  if (!list) return refuse<KitPlan>("it has no instrument list");
  std::vector<KitInstrument> instruments;
  // Children other than <instrument> are ignored.
  for (const XmlElement& inst : list->children) {
    if (inst.name != "instrument") continue;
    KitInstrument ki;
    ki.name = inst.childText("name");
    std::string bad;
    // A missing element gives the fallback; one that is present but unreadable also gives the
    // fallback, and its key is kept in `bad`, so the instrument is refused later by that key's
    // name.
    const auto num = [&bad](const XmlElement* c, const char* key, double fallback) -> double {
      if (!c) return fallback;
      const auto v = number(c->text);
      if (!v) bad = key;
      return v.value_or(fallback);
    };
    const auto numOf = [&num](const XmlElement& e, const char* key, double fallback) {
      return num(e.child(key), key, fallback);
    };
    // Layers sit in the instrument or, in later files, in its components, whose gain they take.
    // "emptySample.flac" is how these files mark a layer without a sample (a kit's unused
    // instruments have only such layers); it names no file of the kit.
    const auto addLayer = [&](const XmlElement& l, double componentGain) {
      // Every child of an instrument passes through here, so all but <layer> must return at once.
      if (l.name != "layer") return;
      const std::string file = l.childText("filename");
      if (file.empty() || file == "emptySample.flac") return;
      KitLayerPlan layer;
      layer.file = file;
      const double lo = numOf(l, "min", 0.0);
      const double hi = numOf(l, "max", 1.0);
      const double gain = numOf(l, "gain", 1.0) * componentGain;
      const double semitones = numOf(l, "pitch", 0.0);
      // After any broken key in this instrument, no more layers are added; the refusal itself
      // comes once the instrument's own keys are read.
      if (!bad.empty()) return;
      // A layer pitch beyond 48 semitones refuses the layer, unlike the instrument's pitch, which
      // is clamped.
      if (!validFileName(file) || gain < 0 || gain > kMaxGain || std::abs(semitones) > 48) {
        bad = "layer";
        return;
      }
      // Velocities outside 0..1 are clamped, not refused.
      layer.minVelocity = static_cast<float>(std::clamp(lo, 0.0, 1.0));
      layer.maxVelocity = static_cast<float>(std::clamp(hi, 0.0, 1.0));
      layer.gain = static_cast<float>(gain);
      // Semitones become cents: a pitch of 2 gives 200.
      layer.pitchCents = static_cast<float>(semitones * 100.0);
      ki.sound.layers.push_back(std::move(layer));
    };
    // Layers placed directly in the instrument get a component gain of 1; each component's layers
    // get that component's gain.
    for (const XmlElement& c : inst.children) {
      addLayer(c, 1.0);
      if (c.name == "instrumentComponent") {
        const double componentGain = numOf(c, "gain", 1.0);
        for (const XmlElement& l : c.children) addLayer(l, componentGain);
      }
    }
    std::string file;
    if (!ki.sound.layers.empty()) {
      file = ki.sound.layers.front().file;
    } else {
      file = inst.childText("filename");  // the oldest files: one sample per instrument
      if (file == "emptySample.flac") file.clear();
    }
    // A soundless instrument is dropped quietly, but one with a broken key still goes on so the
    // kit can be refused.
    if (file.empty() && bad.empty()) continue;  // an instrument without a sound
    // For example, volume 0.8 and gain 1.5 give 1.2.
    const double volume = numOf(inst, "volume", 1.0) * numOf(inst, "gain", 1.0);
    double pan = 0;
    if (inst.child("pan")) {
      pan = numOf(inst, "pan", 0.0);
    } else {
      // Without <pan>, the balance is pan_R minus pan_L, both 1 by default: pan_L 1 and pan_R 0.5
      // give -0.5.
      pan = numOf(inst, "pan_R", 1.0) - numOf(inst, "pan_L", 1.0);
    }
    const double note = numOf(inst, "midiOutNote", -1);
    const double pitch = num(childOf(inst, {"pitchOffset", "pitch_offset", "pitch"}), "pitch", 0.0);
    const double randomPitch =
        num(childOf(inst, {"randomPitchFactor", "random_pitch_factor"}), "randomPitchFactor", 0.0);
    const double muteGroup = num(childOf(inst, {"muteGroup", "mute_group"}), "muteGroup", -1.0);
    const XmlElement* stop = childOf(inst, {"isStopNote", "stop_note"});
    // This refusal also covers broken keys met inside layers.
    if (!bad.empty())
      return refuse<KitPlan>("the instrument " + quotedForMessage(ki.name) + " has a broken <" +
                             bad + ">");
    if (volume < 0 || volume > kMaxGain)
      return refuse<KitPlan>("the instrument " + quotedForMessage(ki.name) +
                             " has a volume out of range");
    if (!validFileName(file))
      return refuse<KitPlan>("the instrument " + quotedForMessage(ki.name) +
                             " names no sample file");
    // Only 0..127 is kept; a fractional note is truncated by the cast.
    ki.note = note >= 0 && note <= 127 ? static_cast<int>(note) : -1;
    ki.sound.midiNote = ki.note;
    ki.sound.file = file;
    ki.sound.gain = static_cast<float>(volume);
    ki.sound.pan = static_cast<float>(std::clamp(pan, -1.0, 1.0));
    // Semitones in the file; a pitch beyond four octaves is no drum's.
    ki.sound.pitchCents = static_cast<float>(std::clamp(pitch, -48.0, 48.0) * 100.0);
    // The random factor is the most a hit is detuned either way, in semitones.
    ki.sound.randomPitchCents = static_cast<float>(std::clamp(randomPitch, 0.0, 12.0) * 100.0);
    // Groups count from 0 in the file, -1 for none; ours from 1, 0 for none.
    ki.sound.chokeGroup = muteGroup >= 0 && muteGroup < 1e6 ? static_cast<int>(muteGroup) + 1 : 0;
    // Only the exact text "true", after trimming, sets the stop note.
    ki.sound.stopNote = stop && trim(stop->text) == "true";
    ki.sound.midiNote = ki.note;
    // An unnamed instrument is named by its file, so placing by name and the messages have
    // something to use.
    if (ki.name.empty()) ki.name = file;
    instruments.push_back(std::move(ki));
  }
  if (instruments.empty()) return refuse<KitPlan>("it has no instrument with a sample");
  // False: notes are asked before names.
  placeInstruments(plan, instruments, false);
  Parsed<KitPlan> out;
  out.value = std::move(plan);
  return out;
}

}  // namespace ry
