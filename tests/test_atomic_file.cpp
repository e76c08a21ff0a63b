// Saves that keep the file they replace (links, mode, owner, hard links), tried as an ordinary
// user where permissions matter, and whole-file reads that refuse what is not a regular file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "files/AtomicFile.h"
#include "sound/WavFile.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

// A view of the string's own bytes, not a copy: it is valid only while s lives.
std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Binary mode writes the bytes exactly, and the temporary stream is flushed and closed by the end
// of the statement.
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as "".
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat reports a symbolic link itself, not its target; a failure is recorded as a failed
// expectation and the zeroed stat is returned.
struct stat statOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// Sorted so comparisons against a fixed list do not depend on directory order; the tests use it to
// show no temporary file is left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The save's answer as one line: "saved" or "refused: <message>".
std::string save(const fs::path& p, const std::string& content) {
  std::string error;
  return writeFileAtomically(p.string(), asBytes(content), &error) ? "saved" : "refused: " + error;
}

// The same for a file finished beside the target first, as exported mixes are written.
std::string saveFinished(const fs::path& p, const std::string& content) {
  // The content goes to the name the library picks beside the target, and replaceWithFile then
  // puts it in the target's place.
  const std::string temporary = temporaryNameBeside(p.string());
  spit(temporary, content);
  std::string error;
  return replaceWithFile(p.string(), temporary, &error) ? "saved" : "refused: " + error;
}

// An ordinary user to try saves as: "nobody" when the tests run as root (root ignores
// permissions), else the user running them.
struct OrdinaryUser {
  uid_t uid;
  gid_t gid;
};

std::optional<OrdinaryUser> ordinaryUser() {
  // Someone who is not root already meets permission checks, so the current user serves.
  if (::geteuid() != 0) return OrdinaryUser{::geteuid(), ::getegid()};
  const passwd* pw = ::getpwnam("nobody");
  // No such user: the tests that need one skip.
  if (!pw) return std::nullopt;
  return OrdinaryUser{pw->pw_uid, pw->pw_gid};
}

// Runs `work` in a child process as the ordinary user, with umask 022, and returns what it
// returned; the parent keeps its own rights for setting up and checking.
std::string runAs(const OrdinaryUser& user, const std::function<std::string()>& work) {
  // The child writes its answer into this pipe and the parent reads it.
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::umask(022);
    // Groups are dropped and the gid set before the uid, because once the uid is no longer root
    // the process may not change its groups; exit code 3 reports that dropping rights failed.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
      ::_exit(3);
    // _exit leaves the child without running the parent's exit handlers or test framework
    // teardown; exit code 4 reports a short write of the answer.
    const std::string result = work();
    const ssize_t n = ::write(out[1], result.data(), result.size());
    ::_exit(n == static_cast<ssize_t>(result.size()) ? 0 : 4);
  }
  ::close(out[1]);
  std::string result;
  char buffer[4096];
  // The loop reads until end of file, which comes only after the parent has closed its own write
  // end and the child has exited.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A signal or any nonzero exit code turns into a text that no expected answer matches, so the
  // comparison fails with the status shown.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child failed with status " + std::to_string(status);
  return result;
}

class AtomicSave : public ::testing::Test {
 protected:
  // Each test gets its own empty folder.
  void SetUp() override { dir = freshTestFolder("rytmora-save"); }
  void TearDown() override {
    // A test may have locked its folder; open it again so it can be removed.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
    ::chmod(dir.c_str(), 0755);
    // Runs after the chmod loop above; removal needs write and search rights on every folder.
    fs::remove_all(dir);
  }
  // Hands the folder to the ordinary user, as their own folder would be.
  OrdinaryUser userOwningTheFolder() {
    // Callers check ordinaryUser first; {0, 0} is only returned where none exists.
    const auto user = ordinaryUser();
    if (!user) return {0, 0};
    // As root this hands the folder over; otherwise the user already owns the folder they created,
    // so the chown to themselves succeeds.
    EXPECT_EQ(::chown(dir.c_str(), user->uid, user->gid), 0);
    return *user;
  }
  void ownedBy(const fs::path& p, const OrdinaryUser& user, mode_t mode) {
    // An ASSERT here ends only this helper, not the calling test.
    ASSERT_EQ(::chown(p.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  }

  fs::path dir;
};

TEST_F(AtomicSave, AnOrdinaryUserKeepsTheModeAndMayNotReplaceAReadOnlyFile) {
  // Every mode with the owner's write bit saves; 0444, 0400 and 0555 lack it and are refused.
  if (!ordinaryUser()) GTEST_SKIP() << "running as root and there is no user nobody to become";
  const OrdinaryUser user = userOwningTheFolder();
  const struct {
    mode_t mode;
    bool saves;
  } cases[] = {
      {0600, true}, {0640, true},  {0644, true},  {0664, true},
      {0755, true}, {0444, false}, {0400, false}, {0555, false},
  };
  for (const auto& c : cases) {
    // std::to_string prints the mode in decimal, so 0600 appears as "384" in the trace.
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const fs::path file = dir / "beat.drm";
    spit(file, "old");
    ownedBy(file, user, c.mode);
    const std::string answer = runAs(user, [&] { return save(file, "new content"); });
    // Whatever the answer, the file keeps its mode and its owner.
    const struct stat st = statOf(file);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, user.uid);
    if (c.saves) {
      EXPECT_EQ(answer, "saved");
      EXPECT_EQ(slurp(file), "new content");
    } else {
      EXPECT_EQ(answer, "refused: you may not write to this file (it is read-only for you)");
      EXPECT_EQ(slurp(file), "old");
    }
    // A single name in the folder means no temporary file was left behind, after a save or a
    // refusal.
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"beat.drm"});
    // Removed so the next case starts from a fresh file.
    fs::remove(file);
  }
}

TEST_F(AtomicSave, AFileOfAnotherOwnerThatTheUserMayWriteKeepsItsOwner) {
  // Without root the file cannot be given to another owner, so the case cannot be set up.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the test file another owner";
  if (!ordinaryUser()) GTEST_SKIP() << "there is no user nobody to become";
  const OrdinaryUser user = userOwningTheFolder();
  const fs::path file = dir / "shared.sng";
  spit(file, "root's old content");
  // World-writable, so nobody may write the file while root keeps owning it.
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  EXPECT_EQ(runAs(user, [&] { return save(file, "written by nobody"); }), "saved");
  const struct stat st = statOf(file);
  // Owner and group stay root's (0): the file nobody wrote is still root's file, not one nobody
  // created.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(slurp(file), "written by nobody");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"shared.sng"});
}

// The file itself is writable by the user; only the folder is closed to them.
TEST_F(AtomicSave, AFolderThatCannotTakeANewFileIsNamedWithTheReason) {
  const auto maybeUser = ordinaryUser();
  if (!maybeUser) GTEST_SKIP() << "running as root and there is no user nobody to become";
  const OrdinaryUser user = *maybeUser;
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  const fs::path file = locked / "beat.drm";
  spit(file, "old");
  ownedBy(file, user, 0644);
  // The folder is the user's no longer (as root) or is read-only to them.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  const std::string answer = runAs(user, [&] { return save(file, "new"); });
  EXPECT_EQ(answer, "refused: the folder \"" + locked.string() +
                        "\" cannot take a new file (Permission denied), and a safe save needs "
                        "one beside the file");
  EXPECT_EQ(slurp(file), "old");
}

// Each link is saved through twice, once with save and once with writePcmWav, and must stay a link
// holding the same text.
TEST_F(AtomicSave, SymbolicLinksAreWrittenThroughAndStayLinks) {
  fs::create_directory(dir / "real");
  const struct {
    const char* what;
    fs::path link;
    fs::path linkText;  // what the link holds
    // chain.drm holds "abs.drm", a name resolved inside dir; new.drm points at real/c.drm, which
    // does not exist until the first save creates it through the link.
    fs::path target;
  } cases[] = {
      {"absolute link", dir / "abs.drm", dir / "real" / "a.drm", dir / "real" / "a.drm"},
      {"relative link", dir / "rel.drm", "real/b.drm", dir / "real" / "b.drm"},
      {"link to a link", dir / "chain.drm", "abs.drm", dir / "real" / "a.drm"},
      {"dangling link", dir / "new.drm", "real/c.drm", dir / "real" / "c.drm"},
  };
  spit(dir / "real" / "a.drm", "old a");
  spit(dir / "real" / "b.drm", "old b");
  for (const auto& c : cases) fs::create_symlink(c.linkText, c.link);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool wave : {false, true}) {
      // The wave round writes its own bytes, so content is not used there.
      const std::string content = wave ? "" : std::string("new ") + c.what;
      if (wave) {
        const std::uint8_t data[] = {1, 2, 3, 4};
        std::string error;
        ASSERT_TRUE(writePcmWav(c.link.string(), {1, 8000, 8}, data, &error)) << error;
        // Only the "RIFF" start of the target is checked: the wave went through the link.
        EXPECT_EQ(slurp(c.target).substr(0, 4), "RIFF");
      } else {
        EXPECT_EQ(save(c.link, content), "saved");
        EXPECT_EQ(slurp(c.target), content);
      }
      EXPECT_TRUE(fs::is_symlink(c.link));
      // The link text is unchanged, so the link was not replaced by a regular file.
      EXPECT_EQ(fs::read_symlink(c.link), c.linkText);
    }
  }
  // c.drm exists only because saving through the dangling link created it, and no temporary file
  // is left in real.
  EXPECT_EQ(namesIn(dir / "real"), (std::vector<std::string>{"a.drm", "b.drm", "c.drm"}));
}

TEST_F(AtomicSave, AHardLinkedFileKeepsItsLinksAndAFailedWriteItsContent) {
  const fs::path file = dir / "beat.drm", other = dir / "copy.drm";
  spit(file, "precious old content");
  fs::create_hard_link(file, other);
  // The inode before saving: an unchanged inode after the save shows the file was rewritten in
  // place, which is why copy.drm sees the new content.
  const ino_t inode = statOf(file).st_ino;

  EXPECT_EQ(save(file, "new"), "saved");
  EXPECT_EQ(slurp(other), "new");
  EXPECT_EQ(statOf(file).st_ino, inode);
  EXPECT_EQ(statOf(other).st_nlink, 2u);
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"beat.drm", "copy.drm"}));

  // A write limit stands in for a full disk: the rewrite fails part way, the old content
  // comes back, and the copy kept aside goes.
  spit(file, "precious old content");
  // Ignored, SIGXFSZ no longer ends the process when the write limit is passed; the write fails
  // instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit tiny = old;
  // 100 bytes against the 1000 written makes the rewrite fail part way.
  tiny.rlim_cur = 100;
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  const std::string answer = save(file, std::string(1000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Only the prefix is checked; the reason text is whatever the failure gives.
  EXPECT_TRUE(answer.starts_with("refused: ")) << answer;
  EXPECT_EQ(slurp(other), "precious old content");
  EXPECT_EQ(statOf(file).st_ino, inode);
  EXPECT_EQ(statOf(file).st_nlink, 2u);
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"beat.drm", "copy.drm"}));
}

// A file written beside its target and then put in place keeps what a whole-file save keeps.
TEST_F(AtomicSave, AFinishedFileTakesThePlaceOfTheOldOneAsAWholeFileSaveWould) {
  // mix.wav has a relative symbolic link and a hard link, and mode 0600 that must survive each
  // replacement.
  const fs::path file = dir / "mix.wav", link = dir / "link.wav", hard = dir / "hard.wav";
  spit(file, "old");
  ::chmod(file.c_str(), 0600);
  fs::create_symlink("mix.wav", link);
  fs::create_hard_link(file, hard);
  const ino_t inode = statOf(file).st_ino;

  EXPECT_EQ(saveFinished(link, "through the link"), "saved");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(file), "through the link");
  EXPECT_EQ(slurp(hard), "through the link");
  // The same inode with the hard link seeing the new content: the finished file reached the old
  // file's inode.
  EXPECT_EQ(statOf(file).st_ino, inode);
  EXPECT_EQ(statOf(file).st_mode & 07777, 0600u);

  // From here mix.wav has a single link.
  fs::remove(hard);
  EXPECT_EQ(saveFinished(file, "renamed into place"), "saved");
  EXPECT_EQ(slurp(file), "renamed into place");
  EXPECT_EQ(statOf(file).st_mode & 07777, 0600u);
  // A target that does not exist yet is simply created.
  EXPECT_EQ(saveFinished(dir / "new.wav", "fresh"), "saved");
  EXPECT_EQ(slurp(dir / "new.wav"), "fresh");
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"link.wav", "mix.wav", "new.wav"}));

  // The permission part runs only where an ordinary user exists.
  if (const auto user = ordinaryUser()) {
    userOwningTheFolder();
    ownedBy(file, *user, 0444);
    EXPECT_EQ(runAs(*user, [&] { return saveFinished(file, "not allowed"); }),
              "refused: you may not write to this file (it is read-only for you)");
    EXPECT_EQ(slurp(file), "renamed into place");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"link.wav", "mix.wav", "new.wav"}));
  }
}

TEST_F(AtomicSave, NamesUpToTheFileSystemsLimitSave) {
  std::string japanese;
  for (int i = 0; i < 82; ++i) japanese += "\u3042";  // three bytes each
  // 82 three-byte characters plus ".drm" make 250 bytes; the other two names are exactly 255
  // bytes, the usual file system limit for one name.
  const std::string names[] = {japanese + ".drm", std::string(251, 'a') + ".sng",
                               std::string(255, 'b')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(save(dir / name, "content"), "saved");
    EXPECT_EQ(save(dir / name, "replaced"), "saved");
    EXPECT_EQ(slurp(dir / name), "replaced");
    const std::string temporary = fs::path(temporaryNameBeside((dir / name).string())).filename();
    // The temporary name must fit the same limit as the target's name.
    EXPECT_LE(temporary.size(), 255u);
    fs::remove(dir / name);
  }
  // Cutting a long name for the temporary file never splits a character.
  const std::string temporary = fs::path(temporaryNameBeside((dir / names[0]).string())).filename();
  // After one leading byte the temporary name starts with a whole three-byte character, not a
  // piece of one.
  EXPECT_EQ(temporary.substr(1, 3), "\u3042");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(AtomicSave, WhatIsNotARegularFileIsNotReplaced) {
  // A pipe and a folder under file names: each must be refused with its own reason and left in
  // place.
  ASSERT_EQ(::mkfifo((dir / "pipe.drm").c_str(), 0644), 0);
  fs::create_directory(dir / "folder.drm");
  const struct {
    const char* name;
    const char* answer;
  } cases[] = {
      {"pipe.drm", "refused: it is a pipe (FIFO), not a file"},
      {"folder.drm", "refused: it is a folder, not a file"},
  };
  for (const auto& c : cases) EXPECT_EQ(save(dir / c.name, "new"), c.answer) << c.name;
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.drm"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.drm"));
}

// ---- whole-file reads ----

TEST(WholeFileReads, RefuseWhatIsNotARegularFileOrFarTooLargeWithoutWaiting) {
  // A pipe with no writer would make a plain open for reading wait, so this case hangs instead of
  // failing if the pipe is opened to be read.
  const fs::path dir = freshTestFolder("rytmora-read");
  ASSERT_EQ(::mkfifo((dir / "f.drm").c_str(), 0644), 0);
  fs::create_directory(dir / "folder.drm");
  {
    // 2.5 GB without taking the disk space: the file is all hole.
    const int fd = ::open((dir / "huge.drm").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 2560 << 20 is 2684354560 bytes, the size in the message; the file is made sparse, so no data
    // is written.
    ASSERT_EQ(::ftruncate(fd, off_t{2560} << 20), 0);
    ::close(fd);
  }
  spit(dir / "small.wav", std::string(2000, 'w'));
  const struct {
    fs::path path;
    std::uint64_t limit;
    std::string error;
  } cases[] = {
      {dir / "f.drm", kMaxProgramFileBytes, "it is a pipe (FIFO), not a file"},
      {dir / "folder.drm", kMaxProgramFileBytes, "it is a folder, not a file"},
      {"/dev/zero", kMaxProgramFileBytes, "it is a device, not a file"},
      {dir / "huge.drm", kMaxProgramFileBytes,
       "the file is too large (2684354560 bytes; no file of its kind is over 64 MB)"},
      {dir / "small.wav", 1024,
       "the file is too large (2000 bytes; no file of its kind is over 1024 bytes)"},
      {dir / "missing.drm", kMaxProgramFileBytes, "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string bytes, error;
    // On refusal the output stays empty and the error holds the reason, for a missing file the
    // system's own text.
    EXPECT_FALSE(readWholeFile(c.path.string(), bytes, &error, c.limit)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_TRUE(bytes.empty()) << c.path;
  }
  std::string bytes;
  // The error pointer may be null when the caller wants no reason.
  EXPECT_TRUE(readWholeFile((dir / "small.wav").string(), bytes, nullptr, 2000));
  EXPECT_EQ(bytes, std::string(2000, 'w'));
  // A plain TEST has no TearDown, so the folder is removed here.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ry::test
