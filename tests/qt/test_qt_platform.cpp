// The Qt desktop services: the settings store, the dialogs' name filters and the message box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <string>

#include "gui/QtPlatform.h"

namespace ry {
namespace {

// The test points Qt's user-scope native settings at a temporary directory, so it reads only what
// it writes. The expectations show readSetting taking an application name, a group and a key. It
// returns the stored value only when all three match, and the given fallback otherwise, even when
// that fallback is empty.
TEST(QtPlatformTest, ReadsUserSettingsWithFallback) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The path has to be redirected before any QSettings object exists, or the test would read and
  // write the real user's settings.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
  {
    // The inner scope destroys this QSettings before QtPlatform reads, so the written value is
    // synced to the file first; the organization "Rytmora" with application "Tools" is what
    // readSetting's first argument "Tools" finds.
    QSettings written(QSettings::NativeFormat, QSettings::UserScope, "Rytmora", "Tools");
    // "Paths/Waves" is group Paths, key Waves, matching readSetting's second and third arguments.
    written.setValue("Paths/Waves", "/home/user/waves");
  }
  QtPlatform platform;
  EXPECT_EQ(platform.readSetting("Tools", "Paths", "Waves", "none"), "/home/user/waves");
  EXPECT_EQ(platform.readSetting("Tools", "Paths", "Missing", "none"), "none");
  EXPECT_EQ(platform.readSetting("Tools", "Other", "Waves", ""), "");
  EXPECT_EQ(platform.readSetting("Elsewhere", "Paths", "Waves", "fb"), "fb");
}

// The cases show nameFilterOf appending the patterns in parentheses only when the description
// lacks them. It turns semicolon-separated patterns into space-separated ones, and leaves just the
// pattern when the description is empty.
TEST(QtPlatformTest, NameFilterShowsEachPatternOnce) {
  struct Case {
    FileFilter filter;
    const char* expected;
  };
  const Case cases[] = {
      {{"Rytmora Pattern (*.drm)", "*.drm"}, "Rytmora Pattern (*.drm)"},
      {{"Wave File", "*.wav"}, "Wave File (*.wav)"},
      {{"Drum Pattern (*.sng)", "*.sng"}, "Drum Pattern (*.sng)"},
      {{"Sounds", "*.wav;*.aif"}, "Sounds (*.wav *.aif)"},
      {{"", "*.wav"}, "*.wav"},
  };
  for (const Case& c : cases) {
    // Streaming the description names the failing case in the report.
    EXPECT_EQ(nameFilterOf(c.filter).toStdString(), c.expected) << c.filter.description;
  }
}

}  // namespace
}  // namespace ry

namespace ry {
namespace {

// Sets or clears an environment variable for the length of a scope.
class ScopedEnv {
 public:
  // The earlier value is saved before the change so the destructor can put it back; a null value
  // unsets the variable instead.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The value is copied into a std::string because the pointer getenv returns may not stay valid
    // after a later setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the caller's name must outlive the object; here it is always a
  // string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// stateFolder uses XDG_STATE_HOME only when it is non-empty and absolute, with a trailing slash
// dropped. Otherwise it falls back to HOME plus /.local/state.
TEST(QtPlatformTest, StateFolderFollowsXdgStateHomeOrFallsBackUnderHome) {
  const struct {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/tmp/state-here", "/home/u", "/tmp/state-here"},
      {"/tmp/trailing/", "/home/u", "/tmp/trailing"},
      {nullptr, "/home/u", "/home/u/.local/state"},
      {"", "/home/u", "/home/u/.local/state"},
      {"relative/state", "/home/u", "/home/u/.local/state"},  // not absolute: ignored
  };
  QtPlatform platform;
  // Each iteration's ScopedEnv objects restore the environment at the end of the loop body, so
  // cases do not leak. Because the same platform answers differently each time, stateFolder reads
  // the environment on every call.
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform.stateFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

// The callback must not run inside callLater itself. qWaitFor then spins the event loop up to 2000
// ms until it runs, and a further 60 ms wait gives a repeating timer room to fire a second time.
TEST(QtPlatformTest, CallLaterRunsOnceAfterTheDelay) {
  QtPlatform platform;
  int runs = 0;
  platform.callLater(20, [&runs] { ++runs; });
  EXPECT_EQ(runs, 0) << "not at once";
  EXPECT_TRUE(QTest::qWaitFor([&runs] { return runs == 1; }, 2000));
  QTest::qWait(60);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace ry

namespace ry {
namespace {

// A message quoting a hostile file (300,000 names on one line, 32,767 lines, control bytes) opens
// quickly in a box that fits the screen with its OK button on it; a short one stays a plain box.
TEST(QtPlatformTest, AMessageBoxOfAnyLengthFitsTheScreenWithItsButtonOnIt) {
  std::string names, lines, raw = "a\x1b[2J\x07 NUL:";
  for (int i = 0; i < 300000; ++i) names += "op" + std::to_string(i) + ", ";
  for (int i = 0; i < 32767; ++i) lines += "line " + std::to_string(i) + "\n";
  // The NUL byte is appended as a one-character std::string because inside the literal above it
  // would end the C string early.
  raw += std::string(1, '\0') + " end";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {{"one long line", names}, {"many lines", lines}, {"control bytes", raw}};
  QtPlatform platform;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QRect box, button, screen;
    QString shown;
    // messageBox blocks in a modal loop, so this timer runs inside that loop every 10 ms to
    // inspect the box and then close it; ticks before the box is visible just return and retry.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      box = modal->frameGeometry();
      screen = modal->screen()->availableGeometry();
      // Button positions are mapped to global coordinates so they compare with the screen's
      // available geometry; the last visible button found is the one kept.
      for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        button = QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
      }
      // Every child is searched for the longest text, taking plainText (as text edits have) before
      // text (as labels have), so the check covers whichever widget shows the message.
      for (QWidget* w : modal->findChildren<QWidget*>()) {
        const QVariant text =
            w->property("plainText").isValid() ? w->property("plainText") : w->property("text");
        if (text.toString().size() > shown.size()) shown = text.toString();
      }
      // Closing ends the modal loop so messageBox returns, and stopping the timer keeps it to one
      // capture per box.
      modal->close();
      poll.stop();
    });
    poll.start();
    QElapsedTimer took;
    took.start();
    platform.messageBox(c.text, "Rytmora");
    EXPECT_LT(took.elapsed(), 5000);
    // An empty rectangle means the poll never saw the box.
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(screen.contains(box)) << box.width() << "x" << box.height();
    EXPECT_TRUE(screen.contains(button));
    // The shown text has to stay under 6000 characters even though the first two cases are far
    // longer.
    EXPECT_LT(shown.size(), 6000);
    // Any character below 0x20 other than newline and tab, such as the ESC, BEL and NUL of the raw
    // case, must be gone from what is shown.
    for (QChar ch : shown) EXPECT_FALSE(ch.unicode() < 0x20 && ch != '\n' && ch != '\t');
  }
}

}  // namespace
}  // namespace ry
