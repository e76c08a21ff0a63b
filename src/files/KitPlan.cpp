// The place table: the built-in kit's order is four kicks, four snares, closed and open hi-hat,
// high and low bongo, cowbell, crash, reversed crash, reversed ride, ride, tambourine, toms high
// to low; the General MIDI notes are the ones Export MIDI writes for them, plus the neighbours a
// kit may use for the same kind of drum.
#include "files/KitPlan.h"

#include <algorithm>
#include <cctype>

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
  if (hat && has(t, {"open", "op", "opened"})) return kOpen;
  if (hat) return kClosed;
  if (has(t, {"kick", "bd", "bass", "bassdrum", "kik"})) return kKicks;
  if (has(t, {"snare", "sd", "sn", "rim", "rimshot", "clap", "sidestick", "stick"})) return kSnares;
  if (has(t, {"bongo", "conga", "cajon", "djembe"})) return kBongos;
  if (has(t, {"cowbell", "cow", "bell"}) && !has(t, {"ride"})) return kCowbell;
  if (has(t, {"crash", "splash", "china", "cymbal"})) return kCrashes;
  if (has(t, {"ride"})) return kRides;
  if (has(t, {"tamb", "tambourine", "shaker", "maraca", "maracas"})) return kTamb;
  if (has(t, {"tom", "toms", "floor", "tomtom"})) return kToms;
  return {};
}

void placeInstruments(KitPlan& plan, const std::vector<KitInstrument>& instruments,
                      bool byNameFirst) {
  std::vector<bool> placed(instruments.size(), false);
  auto tryPlace = [&](std::size_t i, const std::vector<int>& candidates) {
    for (int p : candidates) {
      KitPlace& place = plan.places[static_cast<std::size_t>(p)];
      if (place.filled) continue;
      place = instruments[i].sound;
      place.filled = true;
      place.name = instruments[i].name;
      placed[i] = true;
      return;
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    const bool byName = (pass == 0) == byNameFirst;
    for (std::size_t i = 0; i < instruments.size(); ++i) {
      if (placed[i]) continue;
      tryPlace(i, byName ? placesForName(instruments[i].name) : placesForNote(instruments[i].note));
    }
  }
  std::size_t next = 0;
  for (KitPlace& place : plan.places) {
    if (place.filled) continue;
    while (next < instruments.size() && placed[next]) ++next;
    if (next == instruments.size()) break;
    place = instruments[next].sound;
    place.filled = true;
    place.name = instruments[next].name;
    placed[next] = true;
  }
  const auto left = std::count(placed.begin(), placed.end(), false);
  if (left > 0) {
    plan.notes.push_back(std::to_string(left) + " of the kit's " +
                         std::to_string(instruments.size()) +
                         " instruments found no place among the 21 and are left out");
  }
}

}  // namespace ry
