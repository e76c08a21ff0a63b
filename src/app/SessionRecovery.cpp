// The recovery copy through the platform's delayed call and the background writer.
#include "app/SessionRecovery.h"

#include <filesystem>
#include <system_error>

#include "app/Edit.h"
#include "app/EditorSnapshot.h"
#include "files/AtomicFile.h"
#include "files/RecoveryFile.h"

namespace ry {

namespace {
const char* const kTitle = "Rytmora";
const char* const kCurrentName = "session.recovery";
const char* const kLastName = "last-session.recovery";
}  // namespace

SessionRecovery::~SessionRecovery() = default;

// Empty when the platform has no state folder, and every path built from it is then empty too,
// which callers take as "no recovery".
std::string SessionRecovery::folder() const {
  const std::string state = e_.platform.stateFolder();
  return state.empty() ? std::string() : state + "/rytmora";
}

std::string SessionRecovery::currentPath() const {
  const std::string f = folder();
  return f.empty() ? f : f + "/" + kCurrentName;
}

std::string SessionRecovery::lastSessionPath() const {
  const std::string f = folder();
  return f.empty() ? f : f + "/" + kLastName;
}

void SessionRecovery::begin() {
  const std::string current = currentPath();
  if (current.empty()) return;
  std::error_code ec;
  // A run that changed nothing wrote no copy and leaves the previous one in place.
  if (std::filesystem::exists(current, ec)) {
    // The previous last-session copy is replaced. Errors are swallowed through ec, so a failed
    // move does not stop startup.
    std::filesystem::rename(current, lastSessionPath(), ec);
  }
}

void SessionRecovery::changed() {
  // dirty_ is set on every change, but only one delayed write is asked for at a time; changes made
  // while one is pending are caught by that write.
  dirty_ = true;
  if (scheduled_ || folder().empty()) return;
  scheduled_ = true;
  std::weak_ptr<int> alive = alive_;
  // The lambda holds a weak_ptr to alive_, which dies with this object, so a call arriving after
  // destruction does nothing instead of touching freed members.
  e_.platform.callLater(kDelayMs, [this, alive] {
    if (alive.lock()) writeDue();
  });
}

void SessionRecovery::writeDue() {
  // scheduled_ is cleared first, so a change arriving after this point schedules a fresh write.
  scheduled_ = false;
  reportWriteError();
  if (!dirty_) return;
  dirty_ = false;
  const std::string path = currentPath();
  if (path.empty()) return;
  // The copy holds the user's work: a folder made for it is the user's alone.
  std::error_code ec;
  // create_directories returns true only when it made the folder, so an existing folder's
  // permissions are never changed; replace sets a new folder to owner read, write and execute
  // alone.
  if (std::filesystem::create_directories(folder(), ec)) {
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  // The snapshot is taken and encoded here, on the calling thread; only the writing goes to the
  // writer.
  writer_.submit(path, encodeRecoveryFile(takeSnapshot(e_)));
}

void SessionRecovery::writeNow() {
  if (dirty_) writeDue();
  writer_.flush();
}

void SessionRecovery::reportWriteError() {
  // Errors of earlier writes surface here, at the next due write, and only the first one of this
  // object's life is shown.
  const std::string why = writer_.takeError();
  if (why.empty()) return;
  // Once a run: a message every few seconds would stop the user working.
  if (complained_) return;
  complained_ = true;
  e_.platform.messageBox("The recovery copy \"" + currentPath() + "\" cannot be written: " + why +
                             ". Edits are not kept for recovery.",
                         kTitle);
}

void SessionRecovery::recover() {
  const std::string path = lastSessionPath();
  if (path.empty()) {
    e_.platform.messageBox("There is no folder for a recovery copy.", kTitle);
    return;
  }
  std::string bytes, why;
  std::error_code ec;
  // Checked apart from reading, so a missing copy gets its own message.
  if (!std::filesystem::exists(path, ec)) {
    e_.platform.messageBox("There is no recovery copy of a previous session (\"" + path + "\").",
                           kTitle);
    return;
  }
  if (!readWholeFile(path, bytes, &why)) {
    e_.platform.messageBox("Could not open the recovery copy \"" + path + "\": " + why + ".",
                           kTitle);
    return;
  }
  const auto parsed =
      decodeRecoveryFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!parsed.value) {
    e_.platform.messageBox(
        "Could not recover the last session from \"" + path + "\": " + parsed.error + ".", kTitle);
    return;
  }
  e_.history.record("Recover Last Session", [this, &parsed] { applySnapshot(e_, *parsed.value); });
}

}  // namespace ry
