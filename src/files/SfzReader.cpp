// The SFZ reader in three steps: the text is expanded (comments out, each #include and $name put
// in place, the file and line of each expanded line kept for messages); its headers and opcodes are
// read into regions, each inheriting from the headers above it; the regions of each key become
// one instrument, a layer each. Numbers are read with from_chars and checked against the format's
// ranges, so a hostile file can only be turned down, never make a layer louder than +24 dB.
#include "files/SfzReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "files/MessageText.h"
#include "files/SfzGenerated.h"

namespace ry {

namespace {
constexpr double kMaxGainDb = 24.0;            // a region asking for more is damaged
constexpr double kMaxCents = 9600.0;           // eight octaves either way
constexpr std::size_t kMaxDefineName = 64;     // "$" and the letters after it
constexpr std::size_t kMaxDefineValue = 4096;  // a path or a number, in practice

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::optional<double> number(std::string_view s) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A whole number, also when written as one with a fraction of zero ("64.0").
std::optional<long long> wholeNumber(std::string_view s) {
  const auto v = number(s);
  if (!v || *v != std::floor(*v) || std::fabs(*v) > 9.0e15) return std::nullopt;
  return static_cast<long long>(*v);
}

// SFZ note names ("c4", "f#2", "eb3") or numbers; middle C (60) is c4.
std::optional<int> sfzKey(std::string_view v) {
  if (const auto n = wholeNumber(v)) {
    return (*n >= 0 && *n <= 127) ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
  }
  const std::string t = lower(trimmed(v));
  if (t.size() < 2) return std::nullopt;
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // a..g
  if (t[0] < 'a' || t[0] > 'g') return std::nullopt;
  int note = base[t[0] - 'a'];
  std::size_t i = 1;
  if (t[i] == '#') {
    note += 1, ++i;
  } else if (t[i] == 'b') {
    note -= 1, ++i;
  }
  const auto octave = wholeNumber(std::string_view(t).substr(i));
  if (!octave || *octave < -1 || *octave > 9) return std::nullopt;
  const int key = note + 12 * static_cast<int>(*octave + 1);
  return (key >= 0 && key <= 127) ? std::optional<int>(key) : std::nullopt;
}

Parsed<KitPlan> refuse(std::string why) {
  Parsed<KitPlan> out;
  out.error = std::move(why);
  return out;
}

// ---- Expansion: comments, #include, #define ----

struct Expansion {
  std::string text;
  // From expanded line `first` on (counting from 1), the lines of `file` (empty: the SFZ itself)
  // starting at its line `line`.
  struct Run {
    int first = 1;
    std::string file;
    int line = 1;
  };
  std::vector<Run> runs;
  std::set<std::string> ignored;  // directives not read, e.g. "#pragma"

  // "line 3", or "line 3 of "drums.sfzh"" for a line an #include brought in.
  std::string where(int expandedLine) const {
    const auto after = std::upper_bound(runs.begin(), runs.end(), expandedLine,
                                        [](int l, const Run& r) { return l < r.first; });
    if (after == runs.begin()) return "line " + std::to_string(expandedLine);
    const Run* run = &*(after - 1);
    const std::string n = "line " + std::to_string(run->line + expandedLine - run->first);
    return run->file.empty() ? n : n + " of " + quotedForMessage(run->file, 80);
  }
};

// `text` without its comments ("//" to the end of the line, "/* */"), its line breaks kept. False
// with the line of an unclosed comment in `openLine`.
bool withoutComments(std::string_view text, std::string& out, int& openLine) {
  out.clear();
  out.reserve(text.size());
  int line = 1;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) {
        openLine = line;
        return false;
      }
      for (std::size_t j = i; j < end; ++j) {
        if (text[j] == '\n') out += '\n', ++line;
      }
      i = end + 2;
    } else {
      if (text[i] == '\n') ++line;
      out += text[i++];
    }
  }
  return true;
}

class Expander {
 public:
  explicit Expander(const SfzIncludeReader& include) : include_(include) {}

  // False with the fault in `error`.
  bool run(std::string_view text) {
    out.text.reserve(text.size());
    return expand(text, "", 0);
  }

  Expansion out;
  std::string error;

 private:
  bool fail(const std::string& file, int line, const std::string& why) {
    error = "line " + std::to_string(line) +
            (file.empty() ? "" : " of " + quotedForMessage(file, 80)) + ": " + why;
    return false;
  }

  bool tooLarge() const { return out.text.size() > kMaxSfzExpandedBytes; }

  // `text` with each $name put in place by its value: the longest defined name that the letters
  // after '$' begin with. Anything else, an undefined $name too, is kept as it stands.
  void substitute(std::string_view text, std::string& into) const {
    std::size_t i = 0;
    while (i < text.size() && into.size() <= kMaxSfzExpandedBytes) {
      const std::size_t dollar = defines_.empty() ? std::string_view::npos : text.find('$', i);
      if (dollar == std::string_view::npos) {
        into.append(text.substr(i));
        return;
      }
      into.append(text.substr(i, dollar - i));
      std::size_t end = dollar + 1;
      while (end < text.size() && end - dollar < kMaxDefineName && isNameChar(text[end])) ++end;
      bool found = false;
      for (std::size_t e = end; e > dollar + 1 && !found; --e) {
        const auto it = defines_.find(std::string(text.substr(dollar, e - dollar)));
        if (it == defines_.end()) continue;
        into += it->second;
        i = e;
        found = true;
      }
      if (!found) {
        into += '$';
        i = dollar + 1;
      }
    }
  }
  bool expand(std::string_view text, const std::string& file, int depth) {
    std::string clean;
    int openLine = 0;
    if (!withoutComments(text, clean, openLine))
      return fail(file, openLine, "a comment is not closed");
    out.runs.push_back({lines_ + 1, file, 1});
    std::size_t pos = 0;
    int line = 0;
    while (pos <= clean.size()) {
      const std::size_t nl = clean.find('\n', pos);
      const std::string_view l = std::string_view(clean).substr(
          pos, nl == std::string::npos ? std::string::npos : nl - pos);
      pos = nl == std::string::npos ? clean.size() + 1 : nl + 1;
      ++line;
      const std::string_view body = trimmed(l);
      if (!body.empty() && body.front() == '#') {
        std::size_t e = 1;
        while (e < body.size() && std::isalpha(static_cast<unsigned char>(body[e]))) ++e;
        const std::string word = lower(body.substr(0, e));
        const std::string_view rest = trimmed(body.substr(e));
        if (word == "#define") {
          if (!define(rest)) {
            const std::string why = error;
            return fail(file, line, why);
          }
        } else if (word == "#include") {
          if (!includeFile(rest, file, line, depth)) return false;
          out.runs.push_back({lines_ + 1, file, line + 1});
          continue;  // the included lines took this line's place
        } else {
          out.ignored.insert(word);
        }
      } else {
        substitute(l, out.text);
      }
      out.text += '\n';
      ++lines_;
      if (tooLarge()) {
        return fail(file, line,
                    "it grows past " + std::to_string(kMaxSfzExpandedBytes >> 20) +
                        " MiB with its #include and #define lines");
      }
    }
    return true;
  }

  // "$NAME value": the value is the rest of the line, with the names defined before it in place.
  bool define(std::string_view rest) {
    std::size_t n = 1;
    while (n < rest.size() && isNameChar(rest[n])) ++n;
    if (rest.empty() || rest.front() != '$' || n == 1 || (n < rest.size() && !isSpace(rest[n]))) {
      error = "a #define names no $variable: " + quotedForMessage(rest, 40);
      return false;
    }
    if (n > kMaxDefineName) {
      error = "the #define name " + quotedForMessage(rest.substr(0, n), 40) + " is longer than " +
              std::to_string(kMaxDefineName) + " characters";
      return false;
    }
    std::string value;
    substitute(trimmed(rest.substr(n)), value);
    if (value.size() > kMaxDefineValue) {
      error = "the #define " + quotedForMessage(rest.substr(0, n), 40) + " is longer than " +
              std::to_string(kMaxDefineValue) + " bytes";
      return false;
    }
    defines_[std::string(rest.substr(0, n))] = std::move(value);
    return true;
  }

  // "\"path\"": the file is read through the caller and expanded where the line stood.
  bool includeFile(std::string_view rest, const std::string& file, int line, int depth) {
    const std::size_t close = rest.size() > 1 && rest.front() == '"' ? rest.find('"', 1) : 0;
    if (close == 0 || close == std::string_view::npos)
      return fail(file, line, "an #include names no file in double quotes");
    std::string path;
    substitute(rest.substr(1, close - 1), path);
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::string named = "the #include " + quotedForMessage(path, 200);
    if (!include_) return fail(file, line, named + " cannot be followed here");
    if (depth + 1 > kMaxSfzIncludeDepth) {
      return fail(file, line,
                  named + " goes more than " + std::to_string(kMaxSfzIncludeDepth) + " files deep");
    }
    if (++includes_ > kMaxSfzIncludes)
      return fail(file, line,
                  "it includes more than " + std::to_string(kMaxSfzIncludes) + " files");
    SfzIncluded included;
    std::string why;
    if (!include_(path, included, why)) return fail(file, line, named + " cannot be read: " + why);
    if (included.text.size() > kMaxKitTextBytes)
      return fail(file, line, named + " is too large for an SFZ file");
    if (std::find(open_.begin(), open_.end(), included.id) != open_.end())
      return fail(file, line, named + " includes a file that is including it (a cycle)");
    out.text += '\n';  // the #include line itself
    ++lines_;
    open_.push_back(included.id);
    if (!expand(included.text, path, depth + 1)) return false;
    open_.pop_back();
    return true;
  }

  const SfzIncludeReader& include_;
  std::map<std::string, std::string> defines_;  // "$NAME" -> value
  std::vector<std::string> open_;               // the ids of the included files being expanded
  int includes_ = 0;
  int lines_ = 0;  // expanded lines so far
};

// ---- Headers and opcodes ----

using Opcodes = std::vector<std::pair<std::string, std::string>>;
using OpcodeMap = std::map<std::string, std::string>;
using VelocityCurve = std::vector<std::pair<float, float>>;

bool isVelcurve(std::string_view key, int* n = nullptr) {
  constexpr std::string_view prefix = "amp_velcurve_";
  if (!key.starts_with(prefix) || key.size() == prefix.size() || key.size() > prefix.size() + 3)
    return false;
  int v = 0;
  for (char c : key.substr(prefix.size())) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 127) return false;
  if (n) *n = v;
  return true;
}

bool isRegionOpcode(const std::string& key) {
  // clang-format off
  static const std::set<std::string> known{
      "sample", "default_path", "key", "lokey", "hikey", "pitch_keycenter", "pitch_keytrack",
      "lovel", "hivel", "tune", "transpose", "pitch_random", "offset", "end", "seq_length",
      "seq_position", "lorand", "hirand", "trigger", "loop_mode", "volume", "group_volume",
      "master_volume", "global_volume", "amplitude", "pan", "amp_veltrack", "group", "off_by",
      "note_polyphony"};
  // clang-format on
  return known.count(key) > 0 || isVelcurve(key);
}

// What a region says, read and checked.
struct Region {
  std::string file;   // default_path and sample, '/' between parts
  bool keyed = true;  // false: key, lokey or hikey is -1, which no note plays
  int lokey = 0, hikey = 127;
  bool centred = false;      // pitch_keycenter (or key) given
  bool centreIsKey = false;  // pitch_keycenter=sample: each key plays the sample as recorded
  int keycenter = kSfzGeneratedToneKey;
  double keytrack = 100;  // cents a key
  int lovel = 0, hivel = 127;
  double cents = 0;  // tune and transpose
  double randomCents = 0;
  double gain = 1;
  double pan = 0;  // -100..100
  std::uint64_t offset = 0;
  std::optional<long long> end;
  int seqLength = 1, seqPosition = 1;
  double lorand = 0, hirand = 1;
  int group = 0, offBy = 0, polyphony = 0;
  int curve = -1;    // in the reader's list of velocity curves
  int keyShift = 0;  // note_offset and octave_offset: a key minus this is the MIDI note played
};

class RegionReader {
 public:
  // Reads `ops` into `r`; false with the fault in `error`.
  bool read(const OpcodeMap& ops, Region& r, std::vector<VelocityCurve>& curves,
            std::map<VelocityCurve, int>& curveIds) {
    ops_ = &ops;
    const std::string* key = get("key");
    if (key && !readKey("key", *key, r)) return false;
    // key= sets the range and the centre; lokey, hikey and pitch_keycenter given with it are the
    // later word, as the headers are read in order (see inherit()).
    if (const std::string* v = get("lokey"); v && !readKey("lokey", *v, r)) return false;
    if (const std::string* v = get("hikey"); v && !readKey("hikey", *v, r)) return false;
    if (const std::string* v = get("pitch_keycenter"); v && !readKey("pitch_keycenter", *v, r))
      return false;
    if (r.keyed && r.lokey > r.hikey) return fail("a region has a broken key range");
    if (!whole("lovel", 0, 127, r.lovel) || !whole("hivel", 0, 127, r.hivel)) return false;
    if (r.lovel > r.hivel) return fail("a region has a broken velocity range");
    double tune = 0, transpose = 0;
    if (!num("tune", -kMaxCents, kMaxCents, tune) || !num("transpose", -127, 127, transpose) ||
        !num("pitch_keytrack", -1200, 1200, r.keytrack) ||
        !num("pitch_random", 0, kMaxCents, r.randomCents))
      return false;
    r.cents = tune + 100 * transpose;
    double db = 0;
    for (const char* k : {"volume", "group_volume", "master_volume", "global_volume"}) {
      double v = 0;
      if (!num(k, -144, kMaxGainDb, v)) return false;
      db += v;
    }
    double amplitude = 100;
    if (!num("amplitude", 0, 100, amplitude)) return false;
    if (db > kMaxGainDb) return fail("a region's volumes add up to more than +24 dB");
    r.gain = std::pow(10.0, db / 20.0) * amplitude / 100.0;
    if (!num("pan", -100, 100, r.pan)) return false;
    long long offset = 0, end = 0;
    if (!whole("offset", 0, 4294967295LL, offset)) return false;
    r.offset = static_cast<std::uint64_t>(offset);
    if (get("end")) {
      if (!whole("end", -1, 4294967295LL, end)) return false;
      r.end = end;
    }
    if (!whole("seq_length", 1, 100, r.seqLength) || !whole("seq_position", 1, 100, r.seqPosition))
      return false;
    if (!num("lorand", 0, 1, r.lorand) || !num("hirand", 0, 1, r.hirand)) return false;
    if (r.lorand > r.hirand) return fail("a region has a broken random range (lorand, hirand)");
    if (!whole("group", INT32_MIN, INT32_MAX, r.group) ||
        !whole("off_by", INT32_MIN, INT32_MAX, r.offBy) ||
        !whole("note_polyphony", 0, 1000, r.polyphony))
      return false;
    return readCurve(r, curves, curveIds);
  }

  std::string error;
  std::string where;

 private:
  const std::string* get(const char* k) const {
    const auto it = ops_->find(k);
    return it == ops_->end() ? nullptr : &it->second;
  }
  bool fail(const std::string& why) {
    error = where + ": " + why;
    return false;
  }
  bool broken(const char* k, const std::string& v) {
    return fail("a region's " + std::string(k) + " " + quotedForMessage(v, 40) +
                " is not a number in its range");
  }
  bool num(const char* k, double lo, double hi, double& into) {
    const std::string* v = get(k);
    if (!v) return true;
    const auto n = number(*v);
    if (!n || *n < lo || *n > hi) return broken(k, *v);
    into = *n;
    return true;
  }
  template <class T>
  bool whole(const char* k, long long lo, long long hi, T& into) {
    const std::string* v = get(k);
    if (!v) return true;
    const auto n = wholeNumber(*v);
    if (!n || *n < lo || *n > hi) return broken(k, *v);
    into = static_cast<T>(*n);
    return true;
  }
  bool readKey(const char* k, const std::string& v, Region& r) {
    const std::string_view t = trimmed(v);
    const bool centre = std::string_view(k) == "pitch_keycenter";
    if (centre && lower(t) == "sample") {
      r.centred = r.centreIsKey = true;
      return true;
    }
    if (!centre && t == "-1") {  // the format's "no key": the region answers no note
      r.keyed = false;
      return true;
    }
    const auto n = sfzKey(t);
    if (!n) {
      return fail("a region's " + std::string(k) + " " + quotedForMessage(v, 40) + " is not a key");
    }
    const std::string_view name(k);
    if (name == "key" || name == "lokey") r.lokey = *n;
    if (name == "key" || name == "hikey") r.hikey = *n;
    if (name == "key" || centre) {
      r.keycenter = *n;
      r.centred = true;
      r.centreIsKey = false;
    }
    if (name == "key") r.keyed = true;
    return true;
  }
  // amp_velcurve_N points, with 0 at velocity 0 and 1 at 127 unless given; else the format's
  // default curve, (v/127)^2, shaped by amp_veltrack (the mixer's own curve for a kit that gives
  // none is linear, as drumkit.xml's is).
  bool readCurve(Region& r, std::vector<VelocityCurve>& curves,
                 std::map<VelocityCurve, int>& curveIds) {
    std::map<int, double> points;
    for (auto it = ops_->lower_bound("amp_velcurve_");
         it != ops_->end() && it->first.starts_with("amp_velcurve_"); ++it) {
      int n = 0;
      if (!isVelcurve(it->first, &n)) continue;
      double v = 0;
      if (!num(it->first.c_str(), 0, 1, v)) return false;
      points[n] = v;
    }
    double track = 100;
    if (!num("amp_veltrack", -100, 100, track)) return false;
    VelocityCurve curve;
    if (!points.empty()) {
      points.emplace(0, 0.0);  // kept when given
      points.emplace(127, 1.0);
      for (const auto& [n, v] : points) curve.emplace_back(n / 127.0f, static_cast<float>(v));
    } else {
      const double t = track / 100;
      for (int n = 0; n <= 128; n += 8) {
        const int v = std::min(n, 127);
        const double c = (v / 127.0) * (v / 127.0);
        const double g = t >= 0 ? 1 - t + t * c : 1 + t * c;
        curve.emplace_back(v / 127.0f, static_cast<float>(g));
      }
    }
    const auto [it, added] = curveIds.emplace(curve, static_cast<int>(curves.size()));
    if (added) curves.push_back(std::move(curve));
    r.curve = it->second;
    return true;
  }

  const OpcodeMap* ops_ = nullptr;
};

// The opcodes of each header level, applied in order: a later word overrides an earlier one, and
// key= stands for lokey, hikey and pitch_keycenter together.
void inherit(OpcodeMap& into, const Opcodes& level) {
  for (const auto& [k, v] : level) {
    if (k == "key") {
      into.erase("lokey");
      into.erase("hikey");
      into.erase("pitch_keycenter");
    }
    into[k] = v;
  }
}

// One layer of an instrument: a region as one of its keys plays it.
struct Layer {
  const Region* region = nullptr;
  double cents = 0;
  std::size_t order = 0;  // the region's place in the file
};

bool overlaps(const Region& a, const Region& b) {
  const bool velocity = a.lovel <= b.hivel && b.lovel <= a.hivel;
  const bool turn = a.seqLength <= 1 || b.seqLength <= 1 || a.seqPosition == b.seqPosition;
  const bool chance = a.lorand < b.hirand && b.lorand < a.hirand;
  return velocity && turn && chance;
}

std::string stem(const std::string& file) {
  if (file.starts_with("*")) return file.substr(1);
  const std::size_t slash = file.rfind('/');
  std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}
}  // namespace

Parsed<KitPlan> readSfzKit(std::string_view text, const SfzIncludeReader& include) {
  if (text.size() > kMaxKitTextBytes) return refuse("it is too large for an SFZ file");
  Expander expander(include);
  if (!expander.run(text)) return refuse(expander.error);
  const Expansion& ex = expander.out;
  const std::string& clean = ex.text;

  std::set<std::string> unknown(ex.ignored);
  std::set<std::string> otherTriggers;
  std::set<std::string> otherGenerators;
  int otherTriggerRegions = 0;
  Opcodes global, master, group, region;
  enum class Header { kNone, kControl, kGlobal, kMaster, kGroup, kRegion, kCurve, kOther };
  Header header = Header::kNone;
  std::string defaultPath;  // <control>'s, for the regions after it
  int keyShift = 0;         // note_offset + 12 * octave_offset
  int noteOffset = 0, octaveOffset = 0;
  std::vector<Region> regions;
  std::vector<VelocityCurve> curves;
  std::map<VelocityCurve, int> curveIds;
  std::string regionWhere;
  std::string fault;

  const auto closeRegion = [&]() -> bool {
    if (header != Header::kRegion) return true;
    OpcodeMap ops;
    inherit(ops, global);
    inherit(ops, master);
    inherit(ops, group);
    inherit(ops, region);
    region.clear();
    const auto trigger = ops.find("trigger");
    if (trigger != ops.end() && lower(trimmed(trigger->second)) != "attack") {
      otherTriggers.insert(lower(trimmed(trigger->second)));
      ++otherTriggerRegions;
      return true;
    }
    const auto mode = ops.find("loop_mode");
    if (mode != ops.end()) {
      const std::string m = lower(trimmed(mode->second));
      if (m != "one_shot" && m != "no_loop") unknown.insert("loop_mode=" + m);
    }
    Region r;
    RegionReader reader;
    reader.where = regionWhere;
    if (!reader.read(ops, r, curves, curveIds)) {
      fault = reader.error;
      return false;
    }
    if (r.centreIsKey) unknown.insert("pitch_keycenter=sample");
    const auto sample = ops.find("sample");
    if (sample == ops.end() || trimmed(sample->second).empty()) return true;  // nothing to play
    std::string file(trimmed(sample->second));
    std::replace(file.begin(), file.end(), '\\', '/');
    if (file.starts_with("*")) {
      if (!isSfzGeneratedSound(file)) {
        otherGenerators.insert(file);
        return true;
      }
    } else if (!file.starts_with("/")) {
      const auto own = ops.find("default_path");
      std::string dir = own != ops.end() ? std::string(trimmed(own->second)) : defaultPath;
      std::replace(dir.begin(), dir.end(), '\\', '/');
      file = dir + file;
    }
    if (file.size() >= 1024 || file.find('\0') != std::string::npos) {
      fault =
          regionWhere + ": a region's sample " + quotedForMessage(file, 40) + " is not a file name";
      return false;
    }
    r.file = std::move(file);
    r.keyShift = keyShift;
    regions.push_back(std::move(r));
    return true;
  };

  int lineNo = 1;
  std::size_t i = 0;
  const std::size_t n = clean.size();
  while (i < n) {
    const char c = clean[i];
    if (c == '\n') ++lineNo;
    if (isSpace(c)) {
      ++i;
      continue;
    }
    if (c == '<') {
      const std::size_t end = clean.find('>', i);
      if (end == std::string::npos) return refuse(ex.where(lineNo) + ": a header is not closed");
      if (!closeRegion()) return refuse(fault);
      const std::string h = lower(std::string_view(clean).substr(i + 1, end - i - 1));
      if (h == "region") {
        header = Header::kRegion;
        regionWhere = ex.where(lineNo);
      } else if (h == "group") {
        header = Header::kGroup;
        group.clear();
      } else if (h == "master") {
        header = Header::kMaster;
        master.clear();
        group.clear();
      } else if (h == "global") {
        header = Header::kGlobal;
        global.clear();
        master.clear();
        group.clear();
      } else if (h == "control") {
        header = Header::kControl;
      } else if (h == "curve") {
        header = Header::kCurve;  // curves serve opcodes not read here
      } else {
        header = Header::kOther;
        unknown.insert("<" + h + ">");
      }
      for (std::size_t k = i; k < end; ++k) lineNo += clean[k] == '\n';
      i = end + 1;
      if (regions.size() > kMaxSfzRegions)
        return refuse("it has more than " + std::to_string(kMaxSfzRegions) + " regions");
      continue;
    }
    if (c == '#') {  // a directive not at a line's start: named, the rest of the line skipped
      std::size_t e = i + 1;
      while (e < n && std::isalpha(static_cast<unsigned char>(clean[e]))) ++e;
      unknown.insert(clean.substr(i, e - i));
      const std::size_t nl = clean.find('\n', i);
      i = nl == std::string::npos ? n : nl;
      continue;
    }
    // opcode=value; a value runs to the end of the line or the next "name=" or header.
    std::size_t eq = i;
    while (eq < n && clean[eq] != '=' && !isSpace(clean[eq]) && clean[eq] != '<') ++eq;
    if (eq >= n || clean[eq] != '=' || eq == i) {
      return refuse(ex.where(lineNo) + ": " +
                    quotedForMessage(std::string_view(clean).substr(i, eq - i + 1), 40) +
                    " is not an opcode=value pair");
    }
    const std::string key = lower(std::string_view(clean).substr(i, eq - i));
    std::size_t vEnd = eq + 1;
    std::size_t lastGood = vEnd;
    while (vEnd < n && clean[vEnd] != '\n' && clean[vEnd] != '<') {
      if (clean[vEnd] == ' ' || clean[vEnd] == '\t') {
        // Does a new opcode start after this space?
        std::size_t k = vEnd;
        while (k < n && (clean[k] == ' ' || clean[k] == '\t')) ++k;
        std::size_t m = k;
        while (m < n && isNameChar(clean[m])) ++m;
        if (m > k && m < n && clean[m] == '=') break;
        vEnd = k;
        continue;
      }
      ++vEnd;
      lastGood = vEnd;
    }
    std::string value(trimmed(std::string_view(clean).substr(eq + 1, lastGood - eq - 1)));
    i = vEnd;
    switch (header) {
      case Header::kControl:
        if (key == "default_path") {
          defaultPath = value;
        } else if (key == "note_offset" || key == "octave_offset") {
          const bool note = key == "note_offset";
          const auto v = wholeNumber(value);
          if (!v || *v < (note ? -127 : -10) || *v > (note ? 127 : 10)) {
            return refuse(ex.where(lineNo) + ": the " + key + " " + quotedForMessage(value, 40) +
                          " is not a number in its range");
          }
          (note ? noteOffset : octaveOffset) = static_cast<int>(*v);
          keyShift = noteOffset + 12 * octaveOffset;
        } else {
          unknown.insert(key);
        }
        break;
      case Header::kCurve:
      case Header::kOther:
        break;  // the header is named; what it holds serves nothing read here
      case Header::kNone:
      case Header::kGlobal:
      case Header::kMaster:
      case Header::kGroup:
      case Header::kRegion: {
        if (!isRegionOpcode(key)) {
          unknown.insert(key);
          break;
        }
        Opcodes& level = header == Header::kRegion   ? region
                         : header == Header::kGroup  ? group
                         : header == Header::kMaster ? master
                                                     : global;
        level.emplace_back(key, std::move(value));
        break;
      }
    }
  }
  if (!closeRegion()) return refuse(fault);

  // Each key a region plays, and its pitch there: counted from the region's centre, by
  // pitch_keytrack cents a key. A region over a range of keys with its centre inside the range is
  // one instrument, at its centre; without one it plays each drum key of the range.
  std::set<int> chokingGroups;
  for (const Region& r : regions) {
    if (r.offBy != 0) chokingGroups.insert(r.offBy);
  }
  std::map<int, std::vector<Layer>> byNote;
  std::size_t layers = 0;
  for (std::size_t ri = 0; ri < regions.size(); ++ri) {
    const Region& r = regions[ri];
    if (!r.keyed) continue;
    const bool oneKey = r.lokey == r.hikey || (r.centred && !r.centreIsKey &&
                                               r.keycenter >= r.lokey && r.keycenter <= r.hikey);
    const int from = r.lokey == r.hikey ? r.lokey : oneKey ? r.keycenter : r.lokey;
    const int to = oneKey ? from : r.hikey;
    for (int key = from; key <= to; ++key) {
      const int note = key - r.keyShift;
      if (note < 0 || note > 127) continue;
      if (!oneKey && placesForNote(note).empty()) continue;
      const int centre = r.centreIsKey ? key : r.keycenter;
      double cents = (key - centre) * r.keytrack + r.cents;
      // A generated tone sounds at its centre's pitch; it is made at middle C's.
      if (r.file == "*sine") cents += (centre - kSfzGeneratedToneKey) * 100.0;
      byNote[note].push_back({&r, std::clamp(cents, -kMaxCents, kMaxCents), ri});
      if (++layers > kMaxSfzRegions) {
        return refuse("its regions make more than " + std::to_string(kMaxSfzRegions) +
                      " layers of the kit's keys");
      }
    }
  }

  KitPlan plan;
  std::vector<KitInstrument> instruments;
  std::vector<std::string> layered;
  for (auto& [note, list] : byNote) {
    // The loudest layer (the highest hivel, the later one on a tie) first: what a player of one
    // sound a key would play, and the place's own file, gain and pan.
    std::size_t loudest = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k].region->hivel >= list[loudest].region->hivel) loudest = k;
    }
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(loudest),
                list.begin() + static_cast<std::ptrdiff_t>(loudest) + 1);
    const Region& top = *list.front().region;
    if (list.size() <= 512) {  // regions the format would sound together, one plays here
      bool stacked = false;
      for (std::size_t a = 0; a < list.size() && !stacked; ++a) {
        for (std::size_t b = a + 1; b < list.size() && !stacked; ++b)
          stacked = overlaps(*list[a].region, *list[b].region);
      }
      if (stacked) layered.push_back(std::to_string(note));
    }
    KitInstrument inst;
    inst.note = note;
    inst.name = stem(top.file);
    KitPlace& place = inst.sound;
    // The place's gain is the loudest layer's, each layer's gain relative to it; the product is
    // the region's own gain.
    double base = top.gain;
    if (base <= 0) {
      for (const Layer& l : list) base = std::max(base, l.region->gain);
    }
    place.file = top.file;
    place.gain = static_cast<float>(base);
    place.pan = static_cast<float>(top.pan / 100.0);
    place.midiNote = note;
    place.randomPitchCents = static_cast<float>(top.randomCents);
    place.polyphony = top.polyphony;
    if (chokingGroups.count(top.group)) place.chokeGroup = top.group;
    if (top.curve >= 0) place.velocityCurve = curves[static_cast<std::size_t>(top.curve)];
    std::set<int> chokedBy;
    for (const Layer& l : list) {
      const Region& r = *l.region;
      if (r.offBy != 0) chokedBy.insert(r.offBy);
      if (r.seqLength > 1) place.sequenceLength = std::max(place.sequenceLength, r.seqLength);
      KitLayerPlan layer;
      layer.file = r.file;
      // Half a step beyond each end, so that neighbouring layers (lovel 64 after hivel 63) meet.
      layer.minVelocity = static_cast<float>(std::max(0.0, (r.lovel - 0.5) / 127.0));
      layer.maxVelocity = static_cast<float>(std::min(1.0, (r.hivel + 0.5) / 127.0));
      layer.gain = static_cast<float>(base > 0 ? r.gain / base : 0.0);
      layer.pitchCents = static_cast<float>(l.cents);
      if (r.end && (*r.end <= 0 || static_cast<std::uint64_t>(*r.end) < r.offset)) {
        layer.file = "*silence";  // the format's way of silencing a region
      } else {
        layer.offset = r.offset;
        if (r.end) layer.frames = static_cast<std::uint64_t>(*r.end) - r.offset + 1;
      }
      layer.sequencePosition = r.seqLength > 1 ? r.seqPosition : 0;
      layer.randomLow = static_cast<float>(r.lorand);
      layer.randomHigh = static_cast<float>(r.hirand);
      place.layers.push_back(std::move(layer));
    }
    place.chokedBy.assign(chokedBy.begin(), chokedBy.end());
    place.file = place.layers.front().file;
    // One region over every velocity, from the start to the end of its sample: a plain sound.
    const KitLayerPlan& only = place.layers.front();
    if (place.layers.size() == 1 && top.lovel <= 1 && top.hivel == 127 && only.offset == 0 &&
        only.frames == 0 && place.sequenceLength == 0 && only.randomLow == 0 &&
        only.randomHigh == 1) {
      place.pitchCents = only.pitchCents;
      place.layers.clear();
    }
    instruments.push_back(std::move(inst));
  }
  if (instruments.empty()) return refuse("it has no region with a sample");
  placeInstruments(plan, instruments, false);
  if (otherTriggerRegions > 0) {
    plan.notes.push_back(std::to_string(otherTriggerRegions) +
                         " regions that sound on other than a hit (trigger=" +
                         listForMessage({otherTriggers.begin(), otherTriggers.end()}) +
                         ") take no place; only hits (trigger=attack) do");
  }
  if (!layered.empty()) {
    plan.notes.push_back("regions that sound together play one at a time here, on keys " +
                         listForMessage(layered));
  }
  if (!otherGenerators.empty()) {
    plan.notes.push_back("sounds this program does not generate were left out: " +
                         listForMessage({otherGenerators.begin(), otherGenerators.end()}));
  }
  if (!unknown.empty()) {
    plan.notes.push_back("SFZ opcodes not read here were ignored: " +
                         listForMessage({unknown.begin(), unknown.end()}));
  }
  Parsed<KitPlan> out;
  out.value = std::move(plan);
  return out;
}

}  // namespace ry
