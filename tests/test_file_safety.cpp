// What keeps files safe around a write: telling that two names reach one file (so an export never
// writes over its own input), the temporary made beside the file a link leads to, the removal of
// temporaries that killed programs left, and a write whose sync comes later.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/AtomicFile.h"
#include "files/BackgroundWriter.h"
#include "files/SameFile.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p, const std::string& text = "x") {
  std::ofstream(p) << text;
}

std::string contentOf(const fs::path& p) {
  std::string bytes;
  readWholeFile(p.string(), bytes);
  return bytes;
}

// A process id that has just ended, so that no process runs under it.
pid_t endedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(SameFile, TellsLinksToTheSameFileFromOtherFiles) {
  const fs::path dir = freshTestFolder("rytmora-same");
  fs::create_directories(dir / "other");
  touch(dir / "in.drm");
  touch(dir / "copy.drm");
  fs::create_symlink(dir / "in.drm", dir / "sym.wav");
  fs::create_symlink("../sym.wav", dir / "other" / "chain.wav");  // a link to a link
  fs::create_hard_link(dir / "in.drm", dir / "hard.wav");
  const struct {
    const char* name;
    bool same;
  } cases[] = {
      {"in.drm", true},   {"sym.wav", true},   {"other/chain.wav", true},
      {"hard.wav", true}, {"copy.drm", false}, {"missing.wav", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameFile((dir / "in.drm").string(), (dir / c.name).string()), c.same) << c.name;
  }
  fs::remove_all(dir);
}

TEST(TemporaryFiles, ALinksTemporaryLiesBesideItsTargetSoTheSaveIsARename) {
  const fs::path dir = freshTestFolder("rytmora-tmp-link");
  fs::create_directories(dir / "target");
  fs::create_symlink(dir / "target" / "out.wav", dir / "out.wav");
  const fs::path temporary = temporaryNameBeside((dir / "out.wav").string());
  EXPECT_EQ(temporary.parent_path(), dir / "target");
  EXPECT_EQ(temporary.filename().string().rfind(".out.wav.tmp", 0), 0u) << temporary;

  // replaceWithFile takes it by a rename: the file put in place is the temporary's inode.
  touch(temporary, "mix");
  struct stat before {};
  ASSERT_EQ(::stat(temporary.c_str(), &before), 0);
  std::string why;
  ASSERT_TRUE(replaceWithFile((dir / "out.wav").string(), temporary.string(), &why)) << why;
  struct stat after {};
  ASSERT_EQ(::stat((dir / "target" / "out.wav").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied through memory";
  EXPECT_TRUE(fs::is_symlink(dir / "out.wav"));
  EXPECT_EQ(contentOf(dir / "out.wav"), "mix");
  fs::remove_all(dir);
}

TEST(TemporaryFiles, OnlyThoseOfEndedProcessesInTheFolderAreRemoved) {
  const fs::path dir = freshTestFolder("rytmora-stale");
  fs::create_directories(dir / "sub");
  const std::string dead = std::to_string(endedProcess());
  const std::string alive = std::to_string(::getppid());
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".out.wav.tmp" + dead + "-0", true},
      {".session.recovery.tmp" + dead + "-12", true},
      {".out.wav.tmp" + alive + "-0", false},  // a running program's
      {".out.wav.old" + dead + "-0", false},   // a file's old content, kept on purpose
      {"out.wav.tmp" + dead + "-0", false},    // not hidden: not ours
      {".out.wav.tmp" + dead, false},
      {".out.wav.tmp" + dead + "-x", false},
      {".out.wav.tmp-0", false},
      {"sub/.out.wav.tmp" + dead + "-0", false},  // another folder
  };
  for (const auto& c : cases) touch(dir / c.name);
  fs::create_directories(dir / (".folder.tmp" + dead + "-1"));  // a folder is never removed

  EXPECT_EQ(removeStaleTemporaries(dir.string()), 2);
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(dir / c.name), c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / (".folder.tmp" + dead + "-1")));
  fs::remove_all(dir);
}

TEST(TemporaryFiles, AHardLinkedFilesOldContentIsKeptUnderANameNoCleanUpTakes) {
  // The rewrite in place keeps the old content aside until the new one is on disk; its name must
  // not be a temporary's, or the next start would remove the only good copy after a crash.
  const fs::path dir = freshTestFolder("rytmora-aside");
  touch(dir / "song.sng", "old");
  fs::create_hard_link(dir / "song.sng", dir / "other.sng");
  const std::string aside = temporaryNameBeside((dir / "song.sng").string(), "old");
  EXPECT_NE(aside.find(".song.sng.old"), std::string::npos) << aside;
  const std::string bytes = "new";
  std::string why;
  ASSERT_TRUE(writeFileAtomically((dir / "song.sng").string(),
                                  {reinterpret_cast<const std::uint8_t*>(bytes.data()), 3}, &why))
      << why;
  EXPECT_EQ(contentOf(dir / "other.sng"), "new");
  fs::remove_all(dir);
}

TEST(BackgroundWriterSync, TheNewestContentIsInPlaceAndSyncedAfterFlush) {
  const fs::path dir = freshTestFolder("rytmora-writer");
  const std::string path = (dir / "copy").string();
  {
    BackgroundWriter writer;
    for (int i = 0; i < 20; ++i) {
      const std::string text = "copy " + std::to_string(i);
      writer.submit(path, {text.begin(), text.end()});
    }
    writer.flush();
    EXPECT_EQ(contentOf(path), "copy 19");
    EXPECT_FALSE(writer.busy());
    const std::string last = "last";
    writer.submit(path, {last.begin(), last.end()});
  }  // the destructor finishes the write and its sync
  EXPECT_EQ(contentOf(path), "last");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1) << "no temporary left";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ry::test
