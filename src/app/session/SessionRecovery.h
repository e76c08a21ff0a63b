// The recovery copy of the session: written a few seconds after the editor changes and on
// exit, in the user's state folder; File > "Recover Last Session" loads the copy the previous
// run left, as one undoable step. Writing runs on a thread of its own, so the clock never
// waits for the disk.
//
// Each running program holds a copy of its own (a slot, kept by a lock on its lock file), so two
// programs at once never write over each other. At start the copies that runs no longer running
// left behind become the last session, the older ones kept, five runs in all. When the last run
// ended without Exit and its copy holds more than the defaults, the user is offered to recover
// it in a bar at the foot of the window, which takes no focus and blocks nothing; the start itself
// is the same either way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "files/BackgroundWriter.h"

namespace ry {

class Edit;

class SessionRecovery {
 public:
  // A change is on disk at most this long after it was made (plus the write itself).
  static constexpr int kDelayMs = 2000;

  // Runs whose copies are kept: the last session and the four before it.
  static constexpr int kKeptRuns = 5;
  // Programs running at once that each keep a copy; more share the last slot's name unlocked.
  static constexpr int kSlots = 8;

  explicit SessionRecovery(Edit& edit) : e_(edit) {}
  ~SessionRecovery();
  SessionRecovery(const SessionRecovery&) = delete;
  SessionRecovery& operator=(const SessionRecovery&) = delete;

  // At startup: the copy the previous run wrote becomes the one to recover from, so that this
  // run's own copies cannot overwrite it before the user has had the chance.
  void begin();
  // The editor changed: a copy is due within kDelayMs.
  void changed();
  // On exit: writes what changed since the last copy, waits for it, and marks the run as ended
  // by Exit.
  void writeNow();
  // File > "Recover Last Session", or the offer's button: the newest copy of a program that did
  // not exit cleanly, one killed while this one ran included.
  void recover();
  // The offer at the foot of the window: shown at start when it is worth it, gone once the user
  // recovers or dismisses it.
  void showOffer(bool shown);

  // This run's copy and the previous run's; "" when the desktop has no state folder.
  std::string currentPath() const;
  std::string lastSessionPath() const;
  // The copies of earlier runs, newest first: the last session's, then older ones (1..4).
  std::string olderSessionPath(int age) const;
  // Whether startup offered to recover the last session.
  bool offered() const { return offered_; }
  // Waits for writes handed to the writer thread (tests, exit).
  void flush() { writer_.flush(); }

 private:
  std::string folder() const;
  std::string slotPath(int slot, const char* ending) const;
  void writeDue();
  void reportWriteError();
  void complain(const std::string& why);
  // Why no copy can be written at `path` now ("" when nothing is in the way): no folder, a
  // read-only one, something other than a file in the copy's place, a full disk.
  std::string cannotWrite(const std::string& path, std::size_t size) const;
  // The copies of programs killed since this run started become the newest sessions.
  void takeCrashedCopies();
  // Takes the first free slot; false when no lock can be had (the copy is then unlocked).
  bool takeSlot();
  // A copy a run left in `slot`, which no program runs in now, becomes the last session, the
  // older ones moving down; true when there was one.
  // `crashed`: the run ended without Exit; its kept copy is marked so.
  bool retire(int slot, bool crashed);
  // The copy Recover Last Session takes: the one kept copy of a run that ended without Exit, or
  // the user's choice among several (newest first), or the last session when none did; "" when
  // there is no state folder, "-" when the user cancelled the choice.
  std::string chooseCopy();
  void offerIfWorthIt(bool lastRunCrashed);

  Edit& e_;
  BackgroundWriter writer_;
  bool scheduled_ = false;
  bool dirty_ = false;
  bool complained_ = false;
  bool offered_ = false;
  int slot_ = 0;
  int lockFd_ = -1;
  // Delayed writes asked of the platform do nothing once this object is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ry
