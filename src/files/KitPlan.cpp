// The place table: the built-in kit's order is four kicks, four snares, closed and open hi-hat,
// high and low bongo, cowbell, crash, reversed crash, reversed ride, ride, tambourine, toms high
// to low; the General MIDI notes are the ones Export MIDI writes for them, plus the neighbours a
// kit may use for the same kind of drum.
#include "files/KitPlan.h"

#include <algorithm>
#include <cctype>

#include "files/MessageText.h"
#include "kit/Kit.h"

namespace ry {

namespace {
std::vector<std::string> tokens(std::string_view name) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(cur);
    cur.clear();
  };
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalpha(c)) {
      if (!cur.empty() && std::isdigit(static_cast<unsigned char>(cur.back()))) flush();
      cur += static_cast<char>(std::tolower(c));
    } else if (std::isdigit(c)) {
      if (!cur.empty() && std::isalpha(static_cast<unsigned char>(cur.back()))) flush();
      cur += ch;
    } else {
      flush();
    }
  }
  flush();
  return out;
}

bool has(const std::vector<std::string>& t, std::initializer_list<std::string_view> words) {
  for (const auto& w : t) {
    for (auto word : words) {
      if (w == word || (word.size() >= 4 && w.rfind(word, 0) == 0)) return true;
    }
  }
  return false;
}

const std::vector<int> kKicks{0, 1, 2, 3}, kSnares{4, 5, 6, 7}, kClosed{8}, kOpen{9},
    kBongos{10, 11}, kCowbell{12}, kCrashes{13, 14}, kRides{16, 15}, kTamb{17}, kToms{18, 19, 20};
}  // namespace

std::vector<int> placesForNote(int note) {
  switch (note) {
    case 35:
    case 36:
      return kKicks;
    case 37:
    case 38:
    case 39:
    case 40:
      return kSnares;
    case 42:
    case 44:
      return kClosed;
    case 46:
      return kOpen;
    case 60:
      return {10, 11};
    case 61:
    case 62:
    case 63:
    case 64:
      return {11, 10};
    case 56:
      return kCowbell;
    case 49:
    case 52:
    case 55:
      return kCrashes;
    case 57:
      return {14, 13};
    case 51:
    case 53:
      return kRides;
    case 59:
      return {15, 16};
    case 54:
    case 69:
    case 70:
      return kTamb;
    case 48:
    case 50:
      return {18, 19, 20};
    case 45:
    case 47:
      return {19, 18, 20};
    case 41:
    case 43:
      return {20, 19, 18};
    default:
      return {};
  }
}

std::vector<int> placesForName(std::string_view name) {
  const auto t = tokens(name);
  const bool hat = has(t, {"hh", "hat", "hihat", "hihats", "hat", "hats"});
  // A half-open hat is neither: the open place is for the open one.
  if (hat && has(t, {"semi", "half", "semiopen"})) return kClosed;
  if (hat && has(t, {"open", "op", "opened"})) return kOpen;
  if (hat) return kClosed;
  if (has(t, {"kick", "bd", "bass", "bassdrum", "kik"})) return kKicks;
  if (has(t, {"snare", "sd", "sn", "rim", "rimshot", "clap", "sidestick", "stick"})) return kSnares;
  const bool low = has(t, {"low", "lo", "floor"});
  const bool middle = has(t, {"mid", "middle"});
  if (has(t, {"bongo", "conga", "cajon", "djembe"}))
    return low ? std::vector<int>{11, 10} : kBongos;
  if (has(t, {"cowbell", "cow", "bell"}) && !has(t, {"ride"})) return kCowbell;
  if (has(t, {"crash", "splash", "china", "cymbal"})) return kCrashes;
  if (has(t, {"ride"})) return kRides;
  if (has(t, {"tamb", "tambourine", "shaker", "maraca", "maracas"})) return kTamb;
  if (has(t, {"tom", "toms", "floor", "tomtom"})) {
    if (low) return {20, 19, 18};
    if (middle) return {19, 18, 20};
    return kToms;
  }
  return {};
}

namespace {
// The General MIDI note Export MIDI writes for each place: an instrument with exactly this note is
// the place's own before any neighbour note or name is asked.
constexpr int kPlaceNotes[kKitPlaces] = {36, 36, 36, 36, 38, 38, 38, 38, 42, 46, 60,
                                         61, 56, 49, 57, 59, 51, 54, 50, 47, 43};

bool overlap(const std::vector<int>& a, const std::vector<int>& b) {
  return std::any_of(a.begin(), a.end(),
                     [&](int p) { return std::find(b.begin(), b.end(), p) != b.end(); });
}

// The note an instrument is placed by, -1 when it says nothing: a note several instruments share
// (kits that leave every note at one value) names none of them, and a note of another kind of
// drum than the name says (a snare on a tom's note) is a kit's own keyboard layout, not its kind.
std::vector<int> usableNotes(const std::vector<KitInstrument>& instruments) {
  std::vector<int> notes(instruments.size(), -1);
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    const int note = instruments[i].note;
    if (note < 0) continue;
    const auto same = std::count_if(instruments.begin(), instruments.end(),
                                    [&](const KitInstrument& k) { return k.note == note; });
    if (same > 1) continue;
    const auto byName = placesForName(instruments[i].name);
    if (!byName.empty() && !overlap(byName, placesForNote(note))) continue;
    notes[i] = note;
  }
  return notes;
}
}  // namespace

void placeInstruments(KitPlan& plan, const std::vector<KitInstrument>& instruments,
                      bool byNameFirst) {
  std::vector<int> where(instruments.size(), -1);  // the place each instrument got
  auto tryPlace = [&](std::size_t i, const std::vector<int>& candidates) {
    for (int p : candidates) {
      KitPlace& place = plan.places[static_cast<std::size_t>(p)];
      if (place.filled) continue;
      place = instruments[i].sound;
      place.filled = true;
      place.name = instruments[i].name;
      where[i] = p;
      return;
    }
  };
  const std::vector<int> notes = usableNotes(instruments);
  auto exactPlaces = [&](int note) {
    std::vector<int> out;
    for (int p : placesForNote(note)) {
      if (kPlaceNotes[p] == note) out.push_back(p);
    }
    return out;
  };
  // Passes in order of trust: the place's own note, a neighbour note, the name (or the name
  // first where a kit's notes are only its keys).
  enum class By { exactNote, note, name };
  const std::vector<By> passes = byNameFirst ? std::vector<By>{By::name, By::exactNote, By::note}
                                             : std::vector<By>{By::exactNote, By::note, By::name};
  for (By by : passes) {
    for (std::size_t i = 0; i < instruments.size(); ++i) {
      if (where[i] >= 0) continue;
      switch (by) {
        case By::exactNote:
          tryPlace(i, exactPlaces(notes[i]));
          break;
        case By::note:
          tryPlace(i, placesForNote(notes[i]));
          break;
        case By::name:
          tryPlace(i, placesForName(instruments[i].name));
          break;
      }
    }
  }
  // Instruments of no known kind fill the places still empty, in the kit's order. One whose kind
  // is known but whose places are taken goes beyond the 21 rather than onto another kind's place
  // (a fifth kick on the cowbell would surprise every old pattern).
  std::size_t next = 0;
  const auto unknownKind = [&](std::size_t i) {
    return placesForName(instruments[i].name).empty() && placesForNote(notes[i]).empty();
  };
  // Hand percussion and effects first, the kit's core (kicks, snares, hats) last.
  constexpr int kFillOrder[kKitPlaces] = {12, 10, 11, 17, 14, 15, 13, 16, 18, 19, 20,
                                          9,  8,  7,  6,  5,  4,  3,  2,  1,  0};
  for (int p : kFillOrder) {
    if (plan.places[static_cast<std::size_t>(p)].filled) continue;
    while (next < instruments.size() && (where[next] >= 0 || !unknownKind(next))) ++next;
    if (next == instruments.size()) break;
    tryPlace(next, {p});
  }
  // A kit that gives all its instruments one note has given none to play them by.
  const bool oneNote = instruments.size() > 1 && notes == std::vector<int>(notes.size(), -1) &&
                       std::all_of(instruments.begin(), instruments.end(), [&](const auto& k) {
                         return k.note == instruments.front().note;
                       });
  if (oneNote) {
    for (KitPlace& place : plan.places) place.midiNote = -1;
  }
  std::vector<std::string> extraNames;
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    if (where[i] >= 0) continue;
    KitPlace extra = instruments[i].sound;
    extra.filled = true;
    extra.name = instruments[i].name;
    if (oneNote) extra.midiNote = -1;
    plan.extra.push_back(std::move(extra));
    extraNames.push_back(instruments[i].name);
  }
  std::string placed;
  for (std::size_t p = 0; p < plan.places.size(); ++p) {
    if (!plan.places[p].filled) continue;
    placed += (placed.empty() ? "" : "; ") + std::to_string(p + 1) + " " +
              kit::shortName(static_cast<int>(p)) + ": " +
              quotedForMessage(plan.places[p].name, 40);
  }
  if (!placed.empty()) plan.notes.push_back("The places play " + placed);
  if (!extraNames.empty()) {
    plan.notes.push_back(
        std::to_string(extraNames.size()) + " of the kit's " + std::to_string(instruments.size()) +
        (extraNames.size() == 1
             ? " instruments has no place among the 21 and is chosen by name: "
             : " instruments have no place among the 21 and are chosen by name: ") +
        listForMessage(extraNames, 8));
  }
}

}  // namespace ry
