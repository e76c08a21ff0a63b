// The groove's commands, its marks on the grid, and its section in the extras file: the groove's
// lines (GrooveText) beside a pattern; beside a song, "slot N" (1..16) before each stored slot's.
#include "app/groove/GrooveCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "app/window/Edit.h"

namespace ry {

namespace {

const char* const kTitle = "Rytmora";

// Shades of the accent levels (&HBBGGRR), ghost to strongest, and their dots' radii in pixels: no
// larger than a plain dot, so the background disc of a cleared step covers any of them.
constexpr std::array<Colour, kAccentLevels + 1> kAccentShade{kRed, 0xC8C8FF, 0x8C8CFF, 0x3C3CF0,
                                                             0x000098};
// Index 0 of both tables is not read by drawSetStep, which draws level 0 as the plain red dot; a
// radius is scaled by e_.tx and rounded, so level 2 at tx 1.5 gives 2.75 * 1.5 = 4.125, drawn as
// 4.
constexpr std::array<double, kAccentLevels + 1> kAccentRadius{4, 2, 2.75, 3.5, 4};
// slotGrooves and the pattern slots are indexed by the same slot number, so their counts must
// agree.
static_assert(kGrooveSlots == kSlots);

}  // namespace

// --- Commands ---

std::string GrooveCommands::channelLabel(int c) const {
  // The label is built before the range check, so a channel out of range still gets "Channel N"
  // without a sound name.
  std::string label = "Channel " + std::to_string(c + 1);
  if (c < 0 || c >= kChannels) return label;
  const std::string sound = e_.soundChooser[c].selectedText();
  return label + ": " + (sound.empty() ? "no sound" : sound);
}

// Out-of-range or unchanged positions do nothing; only a real move raises the serial and notifies,
// so the window can tell one move from another.
void GrooveCommands::follow(int c, int step) {
  if (c < 0 || c >= kChannels || step < 0 || step >= kSteps) return;
  if (c == followedChannel_ && step == followedStep_) return;
  followedChannel_ = c;
  followedStep_ = step;
  ++followSerial_;
  changed();
}

// Goes through the menu item's own click, so the Groove window's keys take the same path as the
// menu.
void GrooveCommands::undo() {
  e_.undoItem.userClick();
}

void GrooveCommands::redo() {
  e_.redoItem.userClick();
}

void GrooveCommands::playStop() {
  e_.playButton.userClick();
}

void GrooveCommands::open() {
  e_.platform.showGrooveWindow(*this);
}

const Groove& GrooveCommands::groove() const {
  return e_.editorGroove;
}

void GrooveCommands::changed() {
  if (onChanged) onChanged();
}

// Every per-channel command comes through here: a channel out of range makes no history step and
// no notification. The accents are copied before the change so the row is redrawn only when an
// accent moved; chance, swing and humanize leave the dots alone.
void GrooveCommands::edit(const std::string& name,
                          const std::function<void(ChannelGroove&)>& change, int c) {
  if (c < 0 || c >= kChannels) return;
  e_.history.record(name, [&] {
    ChannelGroove& ch = e_.editorGroove.channels[static_cast<std::size_t>(c)];
    const std::array<std::uint8_t, kSteps> accents = ch.accent;
    change(ch);
    if (ch.accent != accents) redrawRow(c);
  });
  changed();
}

// Only the channel is checked by edit, so the step is checked here.
void GrooveCommands::setAccent(int c, int step, int level) {
  if (step < 0 || step >= kSteps) return;
  edit(
      "Accent",
      [&](ChannelGroove& ch) {
        // The level is clamped to 0..kAccentLevels, so any level above kAccentLevels stores
        // kAccentLevels and -1 stores 0.
        ch.accent[static_cast<std::size_t>(step)] =
            static_cast<std::uint8_t>(std::clamp(level, 0, kAccentLevels));
      },
      c);
}

void GrooveCommands::setProbability(int c, int step, int percent) {
  if (step < 0 || step >= kSteps) return;
  edit(
      "Chance",
      [&](ChannelGroove& ch) {
        // Clamped to 0..100: -5 stores 0, 150 stores 100.
        ch.probability[static_cast<std::size_t>(step)] =
            static_cast<std::uint8_t>(std::clamp(percent, 0, 100));
      },
      c);
}

void GrooveCommands::setSwing(int c, int percent, SwingUnit unit) {
  edit(
      "Swing",
      [&](ChannelGroove& ch) {
        // Clamped between kStraightSwing and kMaxSwing; any unit other than kQuarters is stored as
        // kEighths.
        ch.swing = static_cast<std::uint8_t>(
            std::clamp(percent, static_cast<int>(kStraightSwing), kMaxSwing));
        ch.swingUnit = unit == SwingUnit::kQuarters ? SwingUnit::kQuarters : SwingUnit::kEighths;
      },
      c);
}

void GrooveCommands::setHumanize(int c, int milliseconds, int velocityPercent) {
  edit(
      "Humanize",
      [&](ChannelGroove& ch) {
        ch.humanizeMs = static_cast<std::uint8_t>(std::clamp(milliseconds, 0, kMaxHumanizeMs));
        ch.humanizeVelocity =
            static_cast<std::uint8_t>(std::clamp(velocityPercent, 0, kMaxHumanizeVelocity));
      },
      c);
}

// The seed belongs to the whole groove, not a channel, so it goes straight to the history and
// changes no dots.
void GrooveCommands::setSeed(std::uint32_t seed) {
  e_.history.record("Groove Seed", [&] { e_.editorGroove.seed = seed; });
  changed();
}

// n below 1 is ignored, which keeps the modulo off zero; with n = 4, steps 0, 4, 8 and 12 get
// kAccentLevels and every other step is set to 0.
void GrooveCommands::accentEvery(int c, int n) {
  if (n < 1) return;
  edit(
      "Accent every " + std::to_string(n) + " steps",
      [&](ChannelGroove& ch) {
        for (int j = 0; j < kSteps; ++j)
          ch.accent[static_cast<std::size_t>(j)] =
              static_cast<std::uint8_t>(j % n == 0 ? kAccentLevels : 0);
      },
      c);
}

// Resets every field of the channel's groove to a default-constructed ChannelGroove.
void GrooveCommands::clearChannel(int c) {
  edit(
      "Clear Groove", [](ChannelGroove& ch) { ch = ChannelGroove{}; }, c);
}

// --- The grid's marks ---

void GrooveCommands::drawSetStep(int c, int step) {
  const Channel& ch = e_.channels[c];
  const int level = e_.editorGroove.channels[c].accent[static_cast<std::size_t>(step)];
  // Any level outside 1..kAccentLevels draws as the plain red step dot.
  if (level <= 0 || level > kAccentLevels) {
    e_.drawStepDot(c, ch.stepX[step], kRed);
    return;
  }
  Canvas& row = e_.gridRow[c];
  const Colour shade = kAccentShade[static_cast<std::size_t>(level)];
  row.setFillColor(shade);
  // The dot is centred vertically in the row's canvas at the step's x.
  row.circle(ch.stepX[step], row.height() / 2,
             static_cast<int>(std::lround(kAccentRadius[static_cast<std::size_t>(level)] * e_.tx)),
             shade);
}

void GrooveCommands::redrawRow(int c) {
  // The row is cleared first, then each step whose stepOn is 1 is drawn again with its current
  // accent.
  e_.drawEmptyRow(c);
  for (int j = 0; j < kSteps; ++j) {
    if (e_.channels[c].stepOn[j] == 1) drawSetStep(c, j);
  }
}

// --- Extras ---

std::optional<ExtrasSection> GrooveCommands::patternSection() const {
  // A groove at its defaults writes no section at all.
  if (e_.editorGroove.plain()) return std::nullopt;
  return ExtrasSection{"groove", grooveLines(e_.editorGroove)};
}

std::optional<ExtrasSection> GrooveCommands::songSection() const {
  ExtrasSection section{"groove", {}};
  for (int s = 0; s < kSlots; ++s) {
    // Only stored slots with a groove other than defaults are written, each headed by its 1-based
    // number: slot index 2 writes "slot 3".
    if (e_.patternSlots[s].stored != kTrue || e_.slotGrooves[s].plain()) continue;
    section.lines.push_back("slot " + std::to_string(s + 1));
    for (std::string& line : grooveLines(e_.slotGrooves[s])) section.lines.push_back(line);
  }
  // No slot qualified: no section, so nothing about grooves is kept beside the song.
  if (section.lines.empty()) return std::nullopt;
  return section;
}

void GrooveCommands::applyPatternSection(const ExtrasSection* section,
                                         const std::string& extrasPath, int storedSlot) {
  // Starts from a default groove, so a missing section and a damaged one (after its message) both
  // leave the pattern without a groove.
  Groove g;
  if (section) {
    GrooveParse parsed = parseGrooveLines(section->lines, 0, section->lines.size());
    if (!parsed.groove) {
      e_.platform.messageBox(patternGrooveDamagedMessage(extrasPath, parsed.error), kTitle);
    } else {
      g = *parsed.groove;
    }
  }
  e_.editorGroove = g;
  // The same groove goes to the slot the pattern was stored into, if any, so recalling that slot
  // brings it back.
  if (storedSlot >= 0 && storedSlot < kSlots) e_.slotGrooves[storedSlot] = g;
  // Every row is redrawn because the accents of any channel may have changed.
  for (int c = 0; c < kChannels; ++c) redrawRow(c);
  changed();
}

void GrooveCommands::applySongSection(const ExtrasSection* section, const std::string& extrasPath) {
  // All slots start at defaults, so slots the section does not name lose any earlier groove, and a
  // damaged section clears every slot.
  std::array<Groove, kSlots> grooves{};
  if (section) {
    SongGrooveParse parsed = parseSongGrooveLines(section->lines);
    if (!parsed.grooves) {
      e_.platform.messageBox(songGroovesDamagedMessage(extrasPath, parsed.error), kTitle);
    } else {
      grooves = *parsed.grooves;
    }
  }
  e_.slotGrooves = grooves;
  changed();
}

}  // namespace ry
