// The recovery copy through the platform's delayed call and the background writer. A slot's lock
// file holds how its run ended: "running" until Exit writes "exited", so a run that was killed
// leaves "running" behind; the lock itself (flock) tells a running program's slot from a free one.
#include "app/session/SessionRecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/session/EditorSnapshot.h"
#include "app/window/Edit.h"
#include "files/AtomicFile.h"
#include "files/RecoveryFile.h"

namespace ry {

namespace {
const char* const kTitle = "Rytmora";
const char* const kLastName = "last-session";
const char* const kCopyEnding = ".recovery";
const char* const kLockEnding = ".lock";
const char* const kRunning = "running";
const char* const kExited = "exited";
const char* const kCrashedMark = ".crashed";

// "13 Dec 2026 21:40:05", when the copy was last written.
std::string writtenAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "?";
  struct tm local {};
  ::localtime_r(&st.st_mtime, &local);
  char text[64];
  std::strftime(text, sizeof text, "%d %b %Y %H:%M:%S", &local);
  return text;
}

std::string readAll(int fd) {
  std::string text;
  char buffer[64];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

std::string systemError() {
  return std::strerror(errno);
}

void writeAll(int fd, const std::string& text) {
  if (::ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
}

// Opens and locks a slot's lock file without waiting; -1 when another program holds it or the
// file cannot be made.
int lockSlot(const std::string& path, bool* held) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (held) *held = false;
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (held) *held = true;
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

SessionRecovery::~SessionRecovery() {
  // The lock goes with the descriptor; what the file says stays for the next run to read.
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::string SessionRecovery::folder() const {
  const std::string state = e_.platform.stateFolder();
  return state.empty() ? std::string() : state + "/rytmora";
}

std::string SessionRecovery::slotPath(int slot, const char* ending) const {
  const std::string f = folder();
  if (f.empty()) return f;
  // The first program keeps the plain name; others running at the same time number theirs.
  return f + "/session" + (slot == 0 ? std::string() : "-" + std::to_string(slot + 1)) + ending;
}

std::string SessionRecovery::currentPath() const {
  return slotPath(slot_, kCopyEnding);
}

std::string SessionRecovery::lastSessionPath() const {
  return olderSessionPath(0);
}

std::string SessionRecovery::olderSessionPath(int age) const {
  const std::string f = folder();
  if (f.empty()) return f;
  return f + "/" + kLastName + (age == 0 ? std::string() : "-" + std::to_string(age)) + kCopyEnding;
}

bool SessionRecovery::takeSlot() {
  for (int slot = 0; slot < kSlots; ++slot) {
    bool held = false;
    const int fd = lockSlot(slotPath(slot, kLockEnding), &held);
    if (fd < 0 && !held) return false;
    if (fd < 0) continue;
    slot_ = slot;
    lockFd_ = fd;
    return true;
  }
  slot_ = kSlots - 1;
  return false;
}

bool SessionRecovery::retire(int slot, bool crashed) {
  std::error_code ec;
  const std::string copy = slotPath(slot, kCopyEnding);
  if (!std::filesystem::exists(copy, ec)) return false;
  // A kept copy of a run that ended without Exit carries a mark beside it, which moves with it.
  const auto moveMark = [&ec](const std::string& from, const std::string& to) {
    if (std::filesystem::exists(from + kCrashedMark, ec)) {
      std::filesystem::rename(from + kCrashedMark, to + kCrashedMark, ec);
    } else {
      std::filesystem::remove(to + kCrashedMark, ec);
    }
  };
  for (int age = kKeptRuns - 1; age > 0; --age) {
    std::filesystem::rename(olderSessionPath(age - 1), olderSessionPath(age), ec);
    moveMark(olderSessionPath(age - 1), olderSessionPath(age));
  }
  std::filesystem::rename(copy, lastSessionPath(), ec);
  if (ec) return false;
  const std::string mark = lastSessionPath() + kCrashedMark;
  if (crashed) {
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  } else {
    std::filesystem::remove(mark, ec);
  }
  return true;
}

void SessionRecovery::begin() {
  if (folder().empty()) return;
  std::error_code ec;
  if (std::filesystem::create_directories(folder(), ec)) {
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  // What a program killed in the middle of writing its copy left: never renamed into place, so
  // of no use to anyone.
  removeStaleTemporaries(folder());
  // The copies runs left behind, from slots no program runs in now, oldest first: the newest
  // becomes the last session. A run that changed nothing wrote no copy and leaves the previous
  // last session in place.
  struct Left {
    int slot;
    std::filesystem::file_time_type time;
    bool crashed;
  };
  std::vector<Left> left;
  const bool locked = takeSlot();
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::string copy = slotPath(slot, kCopyEnding);
    if (!std::filesystem::exists(copy, ec)) continue;
    std::string ending;
    if (slot == slot_ && locked) {
      ending = readAll(lockFd_);
    } else if (locked) {
      const int fd = lockSlot(slotPath(slot, kLockEnding), nullptr);
      if (fd < 0) continue;  // a program running now keeps its copy
      ending = readAll(fd);
      writeAll(fd, kExited);  // its copy is taken care of here
      ::close(fd);
    } else if (slot != slot_) {
      continue;
    }
    left.push_back({slot, std::filesystem::last_write_time(copy, ec), ending == kRunning});
  }
  std::stable_sort(left.begin(), left.end(),
                   [](const Left& a, const Left& b) { return a.time < b.time; });
  bool lastCrashed = false;
  for (const Left& run : left) {
    if (retire(run.slot, run.crashed)) lastCrashed = run.crashed;
  }
  if (lockFd_ >= 0) writeAll(lockFd_, kRunning);
  offerIfWorthIt(lastCrashed);
}

void SessionRecovery::offerIfWorthIt(bool lastRunCrashed) {
  if (!lastRunCrashed) return;
  std::string bytes;
  if (!readWholeFile(lastSessionPath(), bytes)) return;
  const auto parsed =
      decodeRecoveryFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  // Startup has just run: the editor holds the defaults.
  if (!parsed.value || *parsed.value == takeSnapshot(e_)) return;
  offered_ = true;
  showOffer(true);
}

void SessionRecovery::showOffer(bool shown) {
  e_.recoveryOfferLabel.setVisible(shown);
  e_.recoveryOfferButton.setVisible(shown);
  e_.recoveryDismissButton.setVisible(shown);
}

void SessionRecovery::changed() {
  dirty_ = true;
  if (scheduled_ || folder().empty()) return;
  scheduled_ = true;
  std::weak_ptr<int> alive = alive_;
  e_.platform.callLater(kDelayMs, [this, alive] {
    if (alive.lock()) writeDue();
  });
}

void SessionRecovery::writeDue() {
  scheduled_ = false;
  reportWriteError();
  if (!dirty_) return;
  dirty_ = false;
  const std::string path = currentPath();
  if (path.empty()) return;
  // The copy holds the user's work: a folder made for it is the user's alone.
  std::error_code ec;
  if (std::filesystem::create_directories(folder(), ec)) {
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  std::vector<std::uint8_t> bytes = encodeRecoveryFile(takeSnapshot(e_));
  // What stops every write is found here, on the window thread, so that the very first copy of a
  // run reports it; a failure only the write itself meets is reported at the next copy.
  if (const std::string why = cannotWrite(path, bytes.size()); !why.empty()) {
    complain(why);
    return;
  }
  writer_.submit(path, std::move(bytes));
}

std::string SessionRecovery::cannotWrite(const std::string& path, std::size_t size) const {
  const std::string f = folder();
  struct stat st {};
  if (::stat(f.c_str(), &st) != 0) return "its folder cannot be made (" + systemError() + ")";
  if (!S_ISDIR(st.st_mode)) return "\"" + f + "\" is not a folder";
  if (::faccessat(AT_FDCWD, f.c_str(), W_OK, AT_EACCESS) != 0) {
    return errno == EROFS ? "its folder lies on a read-only file system"
                          : "its folder cannot be written (" + systemError() + ")";
  }
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return "\"" + path + "\" is not a file";
  }
  struct statvfs fs {};
  if (::statvfs(f.c_str(), &fs) == 0 && fs.f_frsize > 0 &&
      static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < size + 4096) {
    return "the disk is full";
  }
  return {};
}

void SessionRecovery::takeCrashedCopies() {
  // Programs that were running at this run's start and have been killed since: their copies are
  // newer than the last session, and theirs is the work the user wants back.
  struct Left {
    int slot;
    std::filesystem::file_time_type time;
  };
  std::vector<Left> crashed;
  std::error_code ec;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slot == slot_) continue;
    const std::string copy = slotPath(slot, kCopyEnding);
    if (!std::filesystem::exists(copy, ec)) continue;
    const int fd = lockSlot(slotPath(slot, kLockEnding), nullptr);
    if (fd < 0) continue;  // still running
    if (readAll(fd) == kRunning) {
      crashed.push_back({slot, std::filesystem::last_write_time(copy, ec)});
      writeAll(fd, kExited);  // its copy is taken care of here
    }
    ::close(fd);
  }
  std::stable_sort(crashed.begin(), crashed.end(),
                   [](const Left& a, const Left& b) { return a.time < b.time; });
  for (const Left& run : crashed) retire(run.slot, true);
}

void SessionRecovery::writeNow() {
  if (dirty_) writeDue();
  writer_.flush();
  if (lockFd_ >= 0) writeAll(lockFd_, kExited);
}

void SessionRecovery::reportWriteError() {
  const std::string why = writer_.takeError();
  if (!why.empty()) complain(why);
}

void SessionRecovery::complain(const std::string& why) {
  // Once a run: a message every few seconds would stop the user working.
  if (complained_) return;
  complained_ = true;
  e_.platform.messageBox("The recovery copy \"" + currentPath() + "\" cannot be written: " + why +
                             ". Edits are not kept for recovery.",
                         kTitle);
}

std::string SessionRecovery::chooseCopy() {
  if (folder().empty()) return {};
  takeCrashedCopies();
  // The kept copies of runs that ended without Exit, newest first.
  std::vector<std::string> paths, labels;
  std::error_code ec;
  for (int age = 0; age < kKeptRuns; ++age) {
    const std::string path = olderSessionPath(age);
    if (!std::filesystem::exists(path, ec) || !std::filesystem::exists(path + kCrashedMark, ec))
      continue;
    paths.push_back(path);
    labels.push_back("A session that ended without Exit, last copied " + writtenAt(path));
  }
  if (paths.empty()) return lastSessionPath();  // the last session, however it ended
  if (paths.size() == 1) return paths.front();
  const std::optional<int> choice = e_.platform.chooseItem(
      "Recover Last Session", "Sessions that ended without Exit, the newest first:", labels);
  if (!choice || *choice < 0 || *choice >= static_cast<int>(paths.size())) return "-";
  return paths[static_cast<std::size_t>(*choice)];
}

void SessionRecovery::recover() {
  showOffer(false);
  const std::string path = chooseCopy();
  if (path == "-") return;  // the choice was cancelled
  if (path.empty()) {
    e_.platform.messageBox("There is no folder for a recovery copy.", kTitle);
    return;
  }
  std::string bytes, why;
  std::error_code ec;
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
