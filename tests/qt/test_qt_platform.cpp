// The Qt desktop services that need no user: the settings store and the dialogs' name filters.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <string>

#include "gui/QtPlatform.h"

namespace ry {
namespace {

TEST(QtPlatformTest, ReadsUserSettingsWithFallback) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
  {
    QSettings written(QSettings::NativeFormat, QSettings::UserScope, "Rytmora", "Tools");
    written.setValue("Paths/Waves", "/home/user/waves");
  }
  QtPlatform platform;
  EXPECT_EQ(platform.readSetting("Tools", "Paths", "Waves", "none"), "/home/user/waves");
  EXPECT_EQ(platform.readSetting("Tools", "Paths", "Missing", "none"), "none");
  EXPECT_EQ(platform.readSetting("Tools", "Other", "Waves", ""), "");
  EXPECT_EQ(platform.readSetting("Elsewhere", "Paths", "Waves", "fb"), "fb");
}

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
  ScopedEnv(const char* name, const char* value) : name_(name) {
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
  const char* name_;
  std::optional<std::string> old_;
};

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
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform.stateFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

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
