// The recovery copy of the session: written a few seconds after the editor changes and on
// exit, in the user's state folder; File > "Recover Last Session" loads the copy the previous
// run left, as one undoable step. Writing runs on a thread of its own, so the clock never
// waits for the disk.
#pragma once

#include <memory>
#include <string>

#include "files/BackgroundWriter.h"

namespace ry {

class Edit;

class SessionRecovery {
 public:
  // A change is on disk at most this long after it was made (plus the write itself).
  static constexpr int kDelayMs = 2000;

  explicit SessionRecovery(Edit& edit) : e_(edit) {}
  ~SessionRecovery();
  SessionRecovery(const SessionRecovery&) = delete;
  SessionRecovery& operator=(const SessionRecovery&) = delete;

  // At startup: the copy the previous run wrote becomes the one to recover from, so that this
  // run's own copies cannot overwrite it before the user has had the chance.
  void begin();
  // The editor changed: a copy is due within kDelayMs.
  void changed();
  // On exit: writes what changed since the last copy and waits for it.
  void writeNow();
  // File > "Recover Last Session".
  void recover();

  // This run's copy and the previous run's; "" when the desktop has no state folder.
  std::string currentPath() const;
  std::string lastSessionPath() const;
  // Waits for writes handed to the writer thread (tests, exit).
  void flush() { writer_.flush(); }

 private:
  std::string folder() const;
  void writeDue();
  void reportWriteError();

  Edit& e_;
  BackgroundWriter writer_;
  bool scheduled_ = false;
  bool dirty_ = false;
  bool complained_ = false;
  // Delayed writes asked of the platform do nothing once this object is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ry
