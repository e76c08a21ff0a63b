// Two ways to replace a file. Most files get a temporary file beside them, synced and renamed
// over them, with the old mode, owner and group. A rename gives a new inode, so a file with
// other hard links, or one whose owner a rename would change, is rewritten in place instead,
// with its old content copied aside first and put back should the write fail.
#include "files/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace ry {

namespace {

namespace fs = std::filesystem;

void setError(std::string* error, const std::string& what) {
  if (error) *error = what;
}

std::string systemError() {
  return std::strerror(errno);
}

// Closes its descriptor on every way out of a scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string notARegularFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a pipe (FIFO), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

std::string sizeText(std::uint64_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MB"
                             : std::to_string(bytes) + " bytes";
}

// `size` is empty when the file grew past the limit while it was read.
std::string tooLarge(const std::string& size, std::uint64_t limit) {
  return "the file is too large (" + (size.empty() ? "" : size + " bytes; ") +
         "no file of its kind is over " + sizeText(limit) + ")";
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes, off_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what `fd` holds, stopping with EFBIG once more than `limit` bytes came.
bool readAll(int fd, std::string& bytes, std::uint64_t limit) {
  bytes.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (bytes.size() + static_cast<std::uint64_t>(n) > limit) {
      errno = EFBIG;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string folderOf(const std::string& path) {
  const fs::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// The rename itself is only durable once the folder holding it is on disk. Not every file
// system can sync a folder; the content is synced already, so that is no failure of the save.
void syncFolder(const std::string& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

// The file that writing to `path` reaches: symbolic links are followed (relative ones from the
// folder of the link) to a file that exists or to the name a write would create.
bool followLinks(const std::string& path, std::string& target, std::string* error) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) {
      setError(error, systemError());
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    const fs::path next(link);
    target = next.is_absolute() ? link : (fs::path(folderOf(target)) / next).string();
  }
  setError(error, "its symbolic links lead round in a circle");
  return false;
}

// `replacing`: the file exists, and only the save's own temporary file was refused.
std::string folderCannotTakeFile(const std::string& folder, bool replacing) {
  return "the folder \"" + folder + "\" cannot take a new file (" + systemError() + ")" +
         (replacing ? ", and a safe save needs one beside the file" : "");
}

// Creates a fresh temporary file beside `target`; `mode` is filtered by the umask.
bool createBeside(const std::string& target, bool replacing, mode_t mode, std::string& name,
                  Descriptor& fd, std::string* error, const char* kind = "tmp") {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporaryNameBeside(target, kind);
    fd.reset();
    fd.adopt(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd) return true;
    if (errno != EEXIST) break;
  }
  const int why = errno;
  const std::string folder = folderOf(target);
  errno = why;
  setError(error, folderCannotTakeFile(folder, replacing));
  return false;
}

bool replaceInPlace(const std::string& target, const struct stat& old,
                    std::span<const std::uint8_t> bytes, std::string* error);

bool replaceThroughTemporary(const std::string& target, const struct stat* old,
                             std::span<const std::uint8_t> bytes, std::string* error,
                             Durability durability = Durability::kSynced) {
  // An existing file's mode is set once its owner is (a new owner would clear set-id bits);
  // until then only its owner may open it. A new file gets what the umask allows.
  std::string tmp;
  Descriptor fd;
  if (!createBeside(target, old != nullptr, old ? 0600 : 0666, tmp, fd, error)) return false;
  const auto fail = [&](const std::string& why) {
    fd.reset();
    ::unlink(tmp.c_str());
    setError(error, why);
    return false;
  };
  if (old) {
    struct stat now {};
    if (::fstat(fd.get(), &now) != 0) return fail(systemError());
    if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
        ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
      // Someone else's file stays theirs: write into it rather than replace it.
      fd.reset();
      ::unlink(tmp.c_str());
      return replaceInPlace(target, *old, bytes, error);
    }
    if (::fchmod(fd.get(), old->st_mode & 07777) != 0) return fail(systemError());
  }
  if (!writeAll(fd.get(), bytes, 0) ||
      (durability == Durability::kSynced && ::fsync(fd.get()) != 0) || !fd.close())
    return fail(systemError());
  if (std::rename(tmp.c_str(), target.c_str()) != 0) return fail(systemError());
  if (durability == Durability::kSynced) syncFolder(folderOf(target));
  return true;
}

bool replaceInPlace(const std::string& target, const struct stat& old,
                    std::span<const std::uint8_t> bytes, std::string* error) {
  Descriptor file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!file) {
    setError(error, errno == EACCES
                        ? "the file cannot be read, so no copy of it can be kept while it is "
                          "rewritten"
                        : systemError());
    return false;
  }
  std::string before;
  if (!readAll(file.get(), before, static_cast<std::uint64_t>(old.st_size) + (1u << 20))) {
    setError(error, "cannot keep a copy of it: " + systemError());
    return false;
  }
  const std::span<const std::uint8_t> oldBytes(reinterpret_cast<const std::uint8_t*>(before.data()),
                                               before.size());

  // The copy on disk outlives a crash in the middle of the rewrite; it is named apart from the
  // temporaries, so that the removal of stale ones never takes it.
  std::string copy;
  Descriptor aside;
  if (!createBeside(target, true, 0600, copy, aside, error, "old")) return false;
  if (!writeAll(aside.get(), oldBytes, 0) || ::fsync(aside.get()) != 0 || !aside.close()) {
    setError(error, "cannot keep a copy of it: " + systemError());
    aside.reset();
    ::unlink(copy.c_str());
    return false;
  }

  if (writeAll(file.get(), bytes, 0) &&
      ::ftruncate(file.get(), static_cast<off_t>(bytes.size())) == 0 && ::fsync(file.get()) == 0 &&
      file.close()) {
    ::unlink(copy.c_str());
    syncFolder(folderOf(target));
    return true;
  }
  std::string why = systemError();
  if (!file) file.adopt(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  const bool restored = file && writeAll(file.get(), oldBytes, 0) &&
                        ::ftruncate(file.get(), static_cast<off_t>(oldBytes.size())) == 0 &&
                        ::fsync(file.get()) == 0 && file.close();
  if (restored) {
    ::unlink(copy.c_str());
  } else {
    why += "; its old content is kept in \"" + copy + "\"";
  }
  setError(error, why);
  return false;
}

// An existing file is replaced only when it is a regular file the user may write. The folder may
// well allow a rename over a file its owner has made read-only; a save must not.
bool mayReplace(const std::string& target, const struct stat& old, std::string* error) {
  if (!S_ISREG(old.st_mode)) {
    setError(error, notARegularFile(old.st_mode));
    return false;
  }
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EPERM) {
      setError(error, "you may not write to this file (it is read-only for you)");
    } else if (errno == EROFS) {
      setError(error, "the file lies on a read-only file system");
    } else {
      setError(error, systemError());
    }
    return false;
  }
  return true;
}

}  // namespace

std::string writeTargetOf(const std::string& path) {
  std::string target;
  return followLinks(path, target, nullptr) ? target : path;
}

std::string temporaryNameBeside(const std::string& path, const char* kind) {
  static std::atomic<unsigned> counter{0};
  const std::string followed = writeTargetOf(path);
  const fs::path target(followed);
  const fs::path folder(folderOf(followed));
  long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  for (;;) {
    const std::string suffix =
        "." + std::string(kind) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    std::string stem = target.filename().string();
    // Room for the leading dot and the suffix; a cut never splits a UTF-8 character.
    const std::size_t room = static_cast<std::size_t>(nameMax) - 1 - suffix.size();
    if (stem.size() > room) {
      stem.resize(room);
      while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
        stem.pop_back();
      if (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0x80) != 0) stem.pop_back();
    }
    const fs::path candidate = folder / ("." + stem + suffix);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate.string();
  }
}

namespace {
// The process id in a name ".NAME.tmpPID-N"; 0 when the name is not of that form.
pid_t temporaryOwner(const std::string& name) {
  const std::size_t mark = name.rfind(".tmp");
  if (name.size() < 2 || name[0] != '.' || mark == 0 || mark == std::string::npos) return 0;
  const std::size_t dash = name.find('-', mark);
  if (dash == std::string::npos || dash == mark + 4 || dash + 1 == name.size()) return 0;
  const auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
    }
    return to - from <= 9;
  };
  if (!digits(mark + 4, dash) || !digits(dash + 1, name.size())) return 0;
  return static_cast<pid_t>(std::stol(name.substr(mark + 4, dash - mark - 4)));
}
}  // namespace

int removeStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  const int folderFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const pid_t pid = temporaryOwner(name);
    if (pid <= 0 || pid == ::getpid()) continue;
    // Only a process that is gone: a running one (or one we may not signal) keeps its file.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

bool syncToDisk(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd || ::fsync(fd.get()) != 0) return false;
  syncFolder(folderOf(path));
  return true;
}

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* error, Durability durability) {
  std::string target;
  if (!followLinks(path, target, error)) return false;
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) {
      setError(error, systemError());
      return false;
    }
    return replaceThroughTemporary(target, nullptr, bytes, error, durability);
  }
  if (!mayReplace(target, old, error)) return false;
  if (old.st_nlink > 1) return replaceInPlace(target, old, bytes, error);
  return replaceThroughTemporary(target, &old, bytes, error, durability);
}

bool replaceWithFile(const std::string& path, const std::string& temporary, std::string* error) {
  const auto fail = [&](const std::string& why) {
    ::unlink(temporary.c_str());
    setError(error, why);
    return false;
  };
  // The rarer cases (a hard-linked file, another owner's file, a link into another folder) take
  // the whole-file save, which knows how to keep each of them.
  const auto throughBytes = [&] {
    std::string bytes;
    const bool saved =
        readWholeFile(temporary, bytes, error, std::numeric_limits<std::uint64_t>::max()) &&
        writeFileAtomically(
            path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, error);
    ::unlink(temporary.c_str());
    return saved;
  };
  std::string target;
  if (!followLinks(path, target, error)) return fail(error ? *error : std::string());
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return fail(systemError());
  if (exists) {
    std::string why;
    if (!mayReplace(target, old, &why)) return fail(why);
    if (old.st_nlink > 1) return throughBytes();
  }
  std::error_code ec;
  if (!fs::equivalent(folderOf(target), folderOf(temporary), ec)) return throughBytes();

  Descriptor fd(::open(temporary.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fail(systemError());
  if (exists) {
    struct stat now {};
    if (::fstat(fd.get(), &now) != 0) return fail(systemError());
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      fd.reset();
      return throughBytes();
    }
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail(systemError());
  }
  if (::fsync(fd.get()) != 0 || !fd.close()) return fail(systemError());
  if (std::rename(temporary.c_str(), target.c_str()) != 0) return fail(systemError());
  syncFolder(folderOf(target));
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string* error,
                   std::uint64_t limit) {
  // A pipe or device is turned away before it is opened, and the open itself never waits, in
  // case one takes the file's place in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    setError(error, notARegularFile(st.st_mode));
    return false;
  }
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    setError(error, systemError());
    return false;
  }
  if (::fstat(fd.get(), &st) != 0) {
    setError(error, systemError());
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    setError(error, notARegularFile(st.st_mode));
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    setError(error, tooLarge(std::to_string(st.st_size), limit));
    return false;
  }
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  if (!readAll(fd.get(), bytes, limit)) {
    // The file grew past the limit while it was read.
    setError(error, errno == EFBIG ? tooLarge({}, limit)
                                   : "the file could not be read (" + systemError() + ")");
    bytes.clear();
    return false;
  }
  return true;
}

PartFile::~PartFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool PartFile::open(const std::string& path, std::uint64_t limit, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    setError(error, notARegularFile(st.st_mode));
    return false;
  }
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    setError(error, systemError());
    return false;
  }
  if (::fstat(fd.get(), &st) != 0) {
    setError(error, systemError());
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    setError(error, notARegularFile(st.st_mode));
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    setError(error, tooLarge(std::to_string(st.st_size), limit));
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd.release();
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool PartFile::readAt(std::uint64_t offset, std::size_t n, std::string& out,
                      std::string* error) const {
  out.clear();
  if (offset >= size_) return true;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      setError(error, "the file could not be read (" + systemError() + ")");
      out.clear();
      return false;
    }
    if (r == 0) break;  // the file shrank since it was opened
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return true;
}

}  // namespace ry
