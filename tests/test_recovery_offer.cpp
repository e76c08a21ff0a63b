// Recovery that offers itself: after a run that ended without Exit and left work beyond the
// defaults, the next start shows an offer at the foot of the window (and starts as always); the
// copies of the last five runs are kept; programs running at once keep a copy each.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session/EditorSnapshot.h"
#include "files/AtomicFile.h"
#include "files/RecoveryFile.h"
#include "sound/AudioEngine.h"
#include "support/EditorState.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

namespace ry::test {
namespace {

namespace fs = std::filesystem;

// Public, so that the table-driven cases below can act on the fixture.
class RecoveryOffer : public ::testing::Test {
 public:
  void SetUp() override {
    dir = freshTestFolder("rytmora-offer");
    platform.state = (dir / "state").string();
    engine = AudioEngine::offline(48000);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<Edit> start() {
    auto e = std::make_unique<Edit>(platform, *engine);
    e->shell.startUp();
    return e;
  }
  // A run's work, told apart from other runs' by its tempo.
  static void work(Edit& e, int tempo) {
    e.channelSwitch[3].userClick();
    e.tempoSlider.userSetValue(tempo);
  }
  void letCopyBeWritten(Edit& e) {
    platform.runTimers();
    e.recovery.flush();
  }
  static bool offerShown(const Edit& e) {
    return e.recoveryOfferLabel.visible() && e.recoveryOfferButton.visible() &&
           e.recoveryDismissButton.visible();
  }
  static int tempoIn(const std::string& path) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) return -1000;
    const auto parsed =
        decodeRecoveryFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return parsed.value ? parsed.value->tempo : -2000;
  }

  FakePlatform platform;
  std::unique_ptr<AudioEngine> engine;
  fs::path dir;
};

TEST_F(RecoveryOffer, AfterARunKilledWithWorkTheStartOffersItAndStartsAsAlways) {
  auto first = start();
  EXPECT_FALSE(offerShown(*first)) << "nothing to recover on a first start";
  const std::string defaults = describeEditor(*first);
  work(*first, 200);
  letCopyBeWritten(*first);
  const std::string lastSession = describeEditor(*first);
  first.reset();  // killed

  auto next = start();
  EXPECT_TRUE(next->recovery.offered());
  EXPECT_TRUE(offerShown(*next));
  EXPECT_EQ(stateDifference(describeEditor(*next), defaults), "") << "the start is unchanged";
  EXPECT_TRUE(platform.messages.empty()) << "the offer blocks nothing";
  EXPECT_EQ(next->recoveryOfferButton.caption(), "Recover Last Session");

  next->recoveryOfferButton.userClick();
  EXPECT_EQ(stateDifference(describeEditor(*next), lastSession), "");
  EXPECT_EQ(next->history.undoName(), "Recover Last Session");
  EXPECT_FALSE(offerShown(*next));
  next->undoItem.userClick();
  EXPECT_EQ(stateDifference(describeEditor(*next), defaults), "");
}

TEST_F(RecoveryOffer, NoOfferAfterExitOrWhenTheCopyHoldsOnlyTheDefaults) {
  struct Case {
    const char* what;
    void (*end)(Edit&, RecoveryOffer&);
  };
  const Case cases[] = {
      {"left by Exit",
       [](Edit& e, RecoveryOffer& t) {
         work(e, 100);
         t.letCopyBeWritten(e);
         e.exitItem.userClick();
       }},
      {"killed after undoing its work",
       [](Edit& e, RecoveryOffer& t) {
         work(e, 100);
         e.undoItem.userClick();
         e.undoItem.userClick();
         t.letCopyBeWritten(e);
         ASSERT_TRUE(fs::exists(e.recovery.currentPath()));
       }},
      {"killed before any change", [](Edit&, RecoveryOffer&) {}},
  };
  for (const Case& c : cases) {
    auto run = start();
    c.end(*run, *this);
    run.reset();
    auto next = start();
    EXPECT_FALSE(next->recovery.offered()) << c.what;
    EXPECT_FALSE(offerShown(*next)) << c.what;
    next->exitItem.userClick();
  }
}

TEST_F(RecoveryOffer, DismissingLeavesTheMenuCommand) {
  auto first = start();
  work(*first, 250 - 10);
  letCopyBeWritten(*first);
  first.reset();
  auto next = start();
  ASSERT_TRUE(offerShown(*next));
  next->recoveryDismissButton.userClick();
  EXPECT_FALSE(offerShown(*next));
  EXPECT_EQ(next->history.undoCount(), 0u);
  next->recoverItem.userClick();
  EXPECT_EQ(next->tempoSlider.value(), 240);
}

TEST_F(RecoveryOffer, TheCopiesOfTheLastFiveRunsAreKept) {
  for (int run = 1; run <= 7; ++run) {
    auto e = start();
    work(*e, 10 * run);
    letCopyBeWritten(*e);
  }  // each killed
  auto now = start();
  // Newest first: the last session is run 7's, then 6, 5, 4, 3; runs 1 and 2 are gone.
  for (int age = 0; age < SessionRecovery::kKeptRuns; ++age) {
    EXPECT_EQ(tempoIn(now->recovery.olderSessionPath(age)), 10 * (7 - age)) << age;
  }
  EXPECT_FALSE(fs::exists(now->recovery.olderSessionPath(SessionRecovery::kKeptRuns)));
  now->recoverItem.userClick();
  EXPECT_EQ(now->tempoSlider.value(), 70);
}

TEST_F(RecoveryOffer, ProgramsRunningAtOnceKeepACopyEach) {
  auto a = start();
  auto b = start();
  ASSERT_NE(a->recovery.currentPath(), b->recovery.currentPath());
  work(*a, 111);
  work(*b, 222);
  letCopyBeWritten(*a);
  letCopyBeWritten(*b);
  EXPECT_EQ(tempoIn(a->recovery.currentPath()), 111);
  EXPECT_EQ(tempoIn(b->recovery.currentPath()), 222);

  // A third program while both run takes neither copy for the last session.
  auto c = start();
  EXPECT_FALSE(c->recovery.offered());
  EXPECT_EQ(tempoIn(b->recovery.currentPath()), 222);
  c.reset();

  // The first is killed; the next start finds its copy, and leaves the one still running alone.
  const std::string bCopy = b->recovery.currentPath();
  a.reset();
  auto d = start();
  EXPECT_TRUE(d->recovery.offered());
  EXPECT_EQ(tempoIn(d->recovery.lastSessionPath()), 111);
  EXPECT_EQ(tempoIn(bCopy), 222);
  EXPECT_NE(d->recovery.currentPath(), bCopy);
}

TEST_F(RecoveryOffer, AProgramKilledWhileAnotherRunsIsRecoveredByTheOther) {
  auto a = start();
  auto b = start();
  work(*a, 111);
  letCopyBeWritten(*a);
  work(*b, 222);
  letCopyBeWritten(*b);
  a.reset();  // killed while b runs

  b->recoverItem.userClick();
  EXPECT_EQ(platform.messages, std::vector<std::string>{});
  EXPECT_EQ(b->tempoSlider.value(), 111) << "the killed program's work, not b's own";
  EXPECT_EQ(tempoIn(b->recovery.currentPath()), 222) << "b's own copy stays b's";
  b->exitItem.userClick();
  b.reset();

  // b left by Exit; the copy of a is still the newest to recover from.
  auto c = start();
  c->recoverItem.userClick();
  EXPECT_EQ(c->tempoSlider.value(), 111);
}

TEST_F(RecoveryOffer, SessionsThatEndedWithoutExitAreOfferedNewestFirst) {
  {
    auto a = start();
    work(*a, 10);
    letCopyBeWritten(*a);
  }  // killed
  {
    auto b = start();
    work(*b, 20);
    b->exitItem.userClick();
  }  // left by Exit: kept, but not offered
  {
    auto c = start();
    work(*c, 30);
    letCopyBeWritten(*c);
  }  // killed
  auto d = start();
  platform.chooseAnswer = std::nullopt;  // cancelled: nothing changes
  d->recoverItem.userClick();
  ASSERT_EQ(platform.choices.size(), 1u);
  const auto& offered = platform.choices[0].items;
  ASSERT_EQ(offered.size(), 2u) << "the two killed runs, not the one left by Exit";
  for (const std::string& item : offered) EXPECT_NE(item.find("without Exit"), std::string::npos);
  EXPECT_EQ(d->tempoSlider.value(), 250);
  EXPECT_FALSE(d->history.canUndo());

  platform.chooseAnswer = 0;  // the newest
  d->recoverItem.userClick();
  EXPECT_EQ(d->tempoSlider.value(), 30);
  platform.chooseAnswer = 1;  // the one before
  d->recoverItem.userClick();
  EXPECT_EQ(d->tempoSlider.value(), 10);
  EXPECT_EQ(platform.messages, std::vector<std::string>{});
}

TEST_F(RecoveryOffer, TemporariesOfCopiesCutShortAreRemovedAtStart) {
  auto first = start();
  work(*first, 100);
  letCopyBeWritten(*first);
  const fs::path folder = fs::path(first->recovery.currentPath()).parent_path();
  first.reset();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);  // a process that has ended
  const fs::path stale = folder / (".session.recovery.tmp" + std::to_string(pid) + "-4");
  std::ofstream(stale) << "half a copy";
  auto next = start();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(next->recovery.offered()) << "the copy itself is kept";
}

}  // namespace
}  // namespace ry::test
