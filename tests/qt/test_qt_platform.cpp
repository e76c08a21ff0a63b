// The Qt desktop services that need no user: the settings store and the dialogs' name filters.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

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
