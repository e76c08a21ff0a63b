// The kit readers. Numbers are read with from_chars and checked to be finite and in range, so a
// hostile file can only be turned down, never make a place louder than a full scale times the
// bounded gain.
#include "files/KitReaders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "files/MessageText.h"
#include "files/MiniXml.h"

namespace ry {

namespace {
constexpr float kMaxGain = 16.0f;  // +24 dB; a kit asking for more is damaged

std::string trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::optional<double> number(std::string_view s) {
  const std::string t = trim(s);
  double v = 0;
  const char* end = t.data() + t.size();
  const auto [p, ec] = std::from_chars(t.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> integer(std::string_view s) {
  const std::string t = trim(s);
  int v = 0;
  const char* end = t.data() + t.size();
  const auto [p, ec] = std::from_chars(t.data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

bool validFileName(const std::string& f) {
  return !f.empty() && f.size() < 1024 && f.find('\0') == std::string::npos;
}

template <class T>
Parsed<T> refuse(std::string why) {
  Parsed<T> out;
  out.error = std::move(why);
  return out;
}
}  // namespace

// --- our own kit file ---

Parsed<KitPlan> readKitFile(std::string_view text) {
  if (text.size() > kMaxKitTextBytes) return refuse<KitPlan>("it is too large for a kit file");
  KitPlan plan;
  KitPlace* place = nullptr;
  int lineNo = 0;
  bool headed = false;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    const std::string at = "line " + std::to_string(lineNo) + ": ";
    if (line.empty() || line[0] == '#') continue;
    if (!headed) {
      if (line != "rytmora-kit 1") return refuse<KitPlan>("it is not a Rytmora kit file");
      headed = true;
      continue;
    }
    if (line.front() == '[') {
      const auto n = line.back() == ']' ? integer(line.substr(1, line.size() - 2)) : std::nullopt;
      if (!n || *n < 1 || *n > kKitPlaces)
        return refuse<KitPlan>(at + "a place is [1] to [21], not " + quotedForMessage(line));
      place = &plan.places[static_cast<std::size_t>(*n - 1)];
      if (place->filled)
        return refuse<KitPlan>(at + "place " + quotedForMessage(line) + " is given twice");
      place->filled = true;
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : trim(line.substr(space + 1));
    if (!place) {
      if (key != "name")
        return refuse<KitPlan>(at + quotedForMessage(key) + " before the first place");
      plan.name = value;
      continue;
    }
    if (key == "name") {
      place->name = value;
    } else if (key == "file") {
      if (!validFileName(value)) return refuse<KitPlan>(at + "a file name is missing");
      place->file = value;
    } else if (key == "gain" || key == "pan") {
      const auto v = number(value);
      const bool gain = key == "gain";
      if (!v || (gain ? (*v < 0 || *v > kMaxGain) : (*v < -1 || *v > 1)))
        return refuse<KitPlan>(at + "the " + key + " " + quotedForMessage(value) +
                               " is out of range");
      (gain ? place->gain : place->pan) = static_cast<float>(*v);
    } else {
      return refuse<KitPlan>(at + quotedForMessage(key) + " is not a kit file key");
    }
  }
  if (!headed) return refuse<KitPlan>("it is empty");
  for (std::size_t p = 0; p < plan.places.size(); ++p) {
    if (plan.places[p].filled && plan.places[p].file.empty())
      return refuse<KitPlan>("place [" + std::to_string(p + 1) + "] names no file");
  }
  Parsed<KitPlan> out;
  out.value = std::move(plan);
  return out;
}

std::string writeKitFile(const KitPlan& plan) {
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
    std::snprintf(numbers, sizeof numbers, "gain %.6g\npan %.6g\n", place.gain, place.pan);
    out += "\n[" + std::to_string(p + 1) + "]\nname " + oneLine(place.name) + "\nfile " +
           oneLine(place.file) + "\n" + numbers;
  }
  return out;
}

// --- Hydrogen ---

Parsed<KitPlan> readHydrogenKit(std::string_view text) {
  Parsed<XmlElement> xml = parseXml(text);
  if (!xml.value) return refuse<KitPlan>(xml.error);
  const XmlElement& root = *xml.value;
  if (root.name != "drumkit_info") return refuse<KitPlan>("it is not a Hydrogen drumkit.xml");
  KitPlan plan;
  plan.name = root.childText("name");
  const XmlElement* list = root.child("instrumentList");
  if (!list) return refuse<KitPlan>("it has no instrument list");
  std::vector<KitInstrument> instruments;
  int extraLayers = 0;
  for (const XmlElement& inst : list->children) {
    if (inst.name != "instrument") continue;
    // Layers sit in the instrument or, in later files, in its components.
    std::vector<const XmlElement*> layers;
    // "emptySample.flac" is how these files mark a layer without a sample (a kit's unused
    // instruments have only such layers); it names no file of the kit.
    const auto real = [](const XmlElement& l) {
      return l.name == "layer" && l.childText("filename") != "emptySample.flac";
    };
    for (const XmlElement& c : inst.children) {
      if (real(c)) layers.push_back(&c);
      if (c.name == "instrumentComponent") {
        for (const XmlElement& l : c.children) {
          if (real(l)) layers.push_back(&l);
        }
      }
    }
    KitInstrument ki;
    ki.name = inst.childText("name");
    const auto num = [&](const XmlElement& e, const char* key, double fallback,
                         std::string& bad) -> double {
      const XmlElement* c = e.child(key);
      if (!c) return fallback;
      const auto v = number(c->text);
      if (!v) bad = key;
      return v.value_or(fallback);
    };
    std::string bad;
    const XmlElement* loudest = nullptr;
    double loudestMax = -1, loudestGain = 0;
    for (const XmlElement* l : layers) {
      const double mx = num(*l, "max", 1.0, bad);
      const double g = num(*l, "gain", 1.0, bad);
      if (!loudest || mx > loudestMax || (mx == loudestMax && g > loudestGain)) {
        loudest = l;
        loudestMax = mx;
        loudestGain = g;
      }
    }
    std::string file;
    if (loudest) {
      file = loudest->childText("filename");
      extraLayers += static_cast<int>(layers.size()) - 1;
    } else {
      file = inst.childText("filename");  // the oldest files: one sample per instrument
      if (file == "emptySample.flac") file.clear();
    }
    if (file.empty()) continue;  // an instrument without a sound
    const double volume =
        num(inst, "volume", 1.0, bad) * num(inst, "gain", 1.0, bad) * (loudest ? loudestGain : 1.0);
    double pan = 0;
    if (inst.child("pan")) {
      pan = num(inst, "pan", 0.0, bad);
    } else {
      pan = num(inst, "pan_R", 1.0, bad) - num(inst, "pan_L", 1.0, bad);
    }
    const double note = num(inst, "midiOutNote", -1, bad);
    if (!bad.empty())
      return refuse<KitPlan>("the instrument " + quotedForMessage(ki.name) + " has a broken <" +
                             bad + ">");
    if (volume < 0 || volume > kMaxGain)
      return refuse<KitPlan>("the instrument " + quotedForMessage(ki.name) +
                             " has a volume out of range");
    if (!validFileName(file))
      return refuse<KitPlan>("the instrument " + quotedForMessage(ki.name) +
                             " names no sample file");
    ki.note = note >= 0 && note <= 127 ? static_cast<int>(note) : -1;
    ki.sound.midiNote = ki.note;
    ki.sound.file = file;
    ki.sound.gain = static_cast<float>(volume);
    ki.sound.pan = static_cast<float>(std::clamp(pan, -1.0, 1.0));
    if (ki.name.empty()) ki.name = file;
    instruments.push_back(std::move(ki));
  }
  if (instruments.empty()) return refuse<KitPlan>("it has no instrument with a sample");
  placeInstruments(plan, instruments, false);
  if (extraLayers > 0) {
    plan.notes.push_back("each instrument plays its loudest layer; " + std::to_string(extraLayers) +
                         " softer layers are left out");
  }
  Parsed<KitPlan> out;
  out.value = std::move(plan);
  return out;
}

// --- SFZ ---

namespace {
// SFZ note names ("c4", "f#2", "eb3") or numbers; middle C (60) is c4.
std::optional<int> sfzKey(std::string_view v) {
  if (auto n = integer(v)) return (*n >= 0 && *n <= 127) ? n : std::nullopt;
  std::string t = trim(v);
  if (t.size() < 2) return std::nullopt;
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // a..g
  const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
  if (l < 'a' || l > 'g') return std::nullopt;
  int note = base[l - 'a'];
  std::size_t i = 1;
  if (t[i] == '#')
    note += 1, ++i;
  else if (t[i] == 'b')
    note -= 1, ++i;
  const auto octave = integer(t.substr(i));
  if (!octave || *octave < -1 || *octave > 9) return std::nullopt;
  const int key = note + 12 * (*octave + 1);
  return (key >= 0 && key <= 127) ? std::optional<int>(key) : std::nullopt;
}

struct SfzOpcodes {
  std::map<std::string, std::string> values;
};
}  // namespace

Parsed<KitPlan> readSfzKit(std::string_view text) {
  if (text.size() > kMaxKitTextBytes) return refuse<KitPlan>("it is too large for an SFZ file");
  // Comments out first, keeping the lines.
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, 2) == "//") {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (text.substr(i, 2) == "/*") {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return refuse<KitPlan>("a comment is not closed");
      for (std::size_t j = i; j < end; ++j) {
        if (text[j] == '\n') clean += '\n';
      }
      i = end + 2;
    } else {
      clean += text[i++];
    }
  }
  static const std::set<std::string> known{
      "sample", "key",    "lokey", "hikey",        "lovel",
      "hivel",  "volume", "pan",   "default_path", "pitch_keycenter"};
  std::set<std::string> unknown;
  std::map<std::string, std::string> control, global, master, group, region;
  std::string header;  // the current one
  struct Region {
    std::map<std::string, std::string> op;
  };
  std::vector<Region> regions;
  auto closeRegion = [&] {
    if (header == "region") {
      Region r;
      r.op = global;
      for (auto& [k, v] : master) r.op[k] = v;
      for (auto& [k, v] : group) r.op[k] = v;
      for (auto& [k, v] : region) r.op[k] = v;
      regions.push_back(std::move(r));
    }
    region.clear();
  };
  int lineNo = 1;
  std::size_t i = 0;
  const std::size_t n = clean.size();
  while (i < n) {
    const char c = clean[i];
    if (c == '\n') ++lineNo;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    const std::string at = "line " + std::to_string(lineNo) + ": ";
    if (c == '<') {
      const std::size_t end = clean.find('>', i);
      if (end == std::string::npos) return refuse<KitPlan>(at + "a header is not closed");
      const std::string h = clean.substr(i + 1, end - i - 1);
      closeRegion();
      if (h == "region") {
      } else if (h == "group") {
        group.clear();
      } else if (h == "master") {
        master.clear();
        group.clear();
      } else if (h == "global") {
        global.clear();
      } else if (h == "control") {
      } else {
        unknown.insert("<" + h + ">");
      }
      header = h;
      i = end + 1;
      if (regions.size() > 100000) return refuse<KitPlan>(at + "too many regions");
      continue;
    }
    if (c == '#') {
      // #define and #include are not followed: a kit we read is the one file.
      const std::size_t end = clean.find('\n', i);
      const std::string directive = clean.substr(i, std::min(end, clean.find(' ', i)) - i);
      unknown.insert(directive);
      i = end == std::string::npos ? n : end;
      continue;
    }
    // opcode=value; a value runs to the end of the line or the next "name=" or header.
    std::size_t eq = i;
    while (eq < n && clean[eq] != '=' && clean[eq] != '\n' && clean[eq] != ' ' && clean[eq] != '<')
      ++eq;
    if (eq >= n || clean[eq] != '=' || eq == i)
      return refuse<KitPlan>(at +
                             quotedForMessage(std::string_view(clean).substr(i, eq - i + 1), 40) +
                             " is not an opcode=value pair");
    const std::string key = clean.substr(i, eq - i);
    std::size_t vEnd = eq + 1;
    std::size_t lastGood = vEnd;
    while (vEnd < n && clean[vEnd] != '\n' && clean[vEnd] != '<') {
      if (clean[vEnd] == ' ' || clean[vEnd] == '\t') {
        // Does a new opcode start after this space?
        std::size_t k = vEnd;
        while (k < n && (clean[k] == ' ' || clean[k] == '\t')) ++k;
        std::size_t m = k;
        while (m < n && (std::isalnum(static_cast<unsigned char>(clean[m])) || clean[m] == '_'))
          ++m;
        if (m > k && m < n && clean[m] == '=') break;
        vEnd = k;
        continue;
      }
      ++vEnd;
      lastGood = vEnd;
    }
    const std::string value = trim(clean.substr(eq + 1, lastGood - eq - 1));
    i = vEnd;
    if (!known.count(key)) {
      unknown.insert(key);
      continue;
    }
    if (header == "control") {
      control[key] = value;
    } else if (header == "global") {
      global[key] = value;
    } else if (header == "master") {
      master[key] = value;
    } else if (header == "group") {
      group[key] = value;
    } else if (header == "region") {
      region[key] = value;
    }
  }
  closeRegion();

  KitPlan plan;
  const std::string defaultPath = control.count("default_path") ? control["default_path"] : "";
  // The loudest region of each key: the highest hivel, the later one on a tie.
  struct Choice {
    int hivel = -1;
    KitInstrument inst;
  };
  std::map<int, Choice> byKey;
  for (const Region& r : regions) {
    const auto get = [&](const char* k) -> std::string {
      const auto it = r.op.find(k);
      return it == r.op.end() ? "" : it->second;
    };
    std::string sample = get("sample");
    if (sample.empty()) continue;
    std::replace(sample.begin(), sample.end(), '\\', '/');
    std::string dir = defaultPath;
    std::replace(dir.begin(), dir.end(), '\\', '/');
    const std::string file = dir + sample;
    int lo = -1, hi = -1;
    if (!get("key").empty()) {
      const auto k = sfzKey(get("key"));
      if (!k) return refuse<KitPlan>("a region has the key " + quotedForMessage(get("key"), 40));
      lo = hi = *k;
    } else {
      const auto l = get("lokey").empty() ? std::optional<int>(0) : sfzKey(get("lokey"));
      const auto h = get("hikey").empty() ? std::optional<int>(127) : sfzKey(get("hikey"));
      if (!l || !h || *l > *h) return refuse<KitPlan>("a region has a broken key range");
      lo = *l;
      hi = *h;
    }
    const auto hv = get("hivel").empty() ? std::optional<int>(127) : integer(get("hivel"));
    const auto lv = get("lovel").empty() ? std::optional<int>(0) : integer(get("lovel"));
    if (!hv || !lv || *hv < 0 || *hv > 127 || *lv < 0 || *lv > *hv)
      return refuse<KitPlan>("a region has a broken velocity range");
    const auto vol = get("volume").empty() ? std::optional<double>(0) : number(get("volume"));
    const auto pan = get("pan").empty() ? std::optional<double>(0) : number(get("pan"));
    if (!vol || *vol < -144 || *vol > 24) return refuse<KitPlan>("a region has a broken volume");
    if (!pan || *pan < -100 || *pan > 100) return refuse<KitPlan>("a region has a broken pan");
    if (!validFileName(file)) return refuse<KitPlan>("a region names no sample");
    // A region over a range of keys lands on each drum key of the range.
    for (int key = lo; key <= hi && key - lo < 128; ++key) {
      if (lo != hi && placesForNote(key).empty()) continue;
      Choice& c = byKey[key];
      if (*hv < c.hivel) continue;
      c.hivel = *hv;
      c.inst.note = key;
      const std::size_t slash = file.rfind('/');
      c.inst.name = file.substr(slash == std::string::npos ? 0 : slash + 1);
      const std::size_t dot = c.inst.name.rfind('.');
      if (dot != std::string::npos && dot > 0) c.inst.name.resize(dot);
      c.inst.sound.file = file;
      c.inst.sound.gain = static_cast<float>(std::pow(10.0, *vol / 20.0));
      c.inst.sound.pan = static_cast<float>(*pan / 100.0);
    }
  }
  std::vector<KitInstrument> instruments;
  for (auto& [key, c] : byKey) instruments.push_back(c.inst);
  if (instruments.empty()) return refuse<KitPlan>("it has no region with a sample");
  placeInstruments(plan, instruments, false);
  if (!unknown.empty()) {
    plan.notes.push_back("SFZ opcodes not read here were ignored: " +
                         listForMessage({unknown.begin(), unknown.end()}));
  }
  Parsed<KitPlan> out;
  out.value = std::move(plan);
  return out;
}

}  // namespace ry
