// Edit > "Groove...": the window that sets the current pattern's groove (accents, chances, swing,
// humanize, seed), the grid's accent marks, and the groove's section of the extras beside pattern
// and song files. Each change is one step of the undo history; the step player hears it at once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "files/BeatExtras.h"
#include "files/GrooveText.h"
#include "sequencer/Groove.h"

namespace ry {

class Edit;

class GrooveCommands {
 public:
  explicit GrooveCommands(Edit& edit) : e_(edit) {}

  // Opens the Groove window (the platform's), which works through the commands below.
  void open();

  const Groove& groove() const;
  // "Channel 3: 03 CLOSED HH", as the Groove window lists the channels.
  std::string channelLabel(int c) const;
  // The row and step the user works on in the grid (a click, the step cursor), which the Groove
  // window follows; the serial counts the moves.
  void follow(int c, int step);
  int followedChannel() const { return followedChannel_; }
  int followedStep() const { return followedStep_; }
  unsigned followSerial() const { return followSerial_; }
  // The window's keys while the Groove window has the focus: Undo, Redo, Play/Stop.
  void undo();
  void redo();
  void playStop();
  void setAccent(int c, int step, int level);
  void setProbability(int c, int step, int percent);
  void setSwing(int c, int percent, SwingUnit unit);
  void setHumanize(int c, int milliseconds, int velocityPercent);
  void setSeed(std::uint32_t seed);
  // "Accent every N steps": steps 1, N + 1, ... get the strongest accent, the others a soft one.
  void accentEvery(int c, int n);
  // The channel's groove back to its defaults.
  void clearChannel(int c);

  // Row c's dots redrawn from its steps and accents.
  void redrawRow(int c);
  // The dot of a set step: red as without a groove, or its accent's shade and size.
  void drawSetStep(int c, int step);

  // Called after each change and after undo or redo, so an open Groove window shows the groove.
  std::function<void()> onChanged;
  void changed();

  // The extras' "groove" section: the editor's groove beside a pattern, the slots' beside a song.
  // Nothing when all is at defaults.
  std::optional<ExtrasSection> patternSection() const;
  std::optional<ExtrasSection> songSection() const;
  // Applies a section read beside a file just opened (none: the file has no groove). A damaged
  // section is reported and the file opens without a groove. For a pattern, `storedSlot` is the
  // slot the opening stored it into (-1: none).
  void applyPatternSection(const ExtrasSection* section, const std::string& extrasPath,
                           int storedSlot);
  void applySongSection(const ExtrasSection* section, const std::string& extrasPath);

 private:
  void edit(const std::string& name, const std::function<void(ChannelGroove&)>& change, int c);
  int followedChannel_ = 0;
  int followedStep_ = 0;
  unsigned followSerial_ = 0;
  Edit& e_;
};

}  // namespace ry
