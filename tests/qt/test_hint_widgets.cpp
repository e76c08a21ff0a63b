// The first minutes in the real window: the grey Play button's tooltip says how to turn it on, a
// dragged slider shows its value beside the thumb, "Open Recent" is a submenu with missing files
// grey, and "Preview sounds" is a ticked option of the Edit menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <memory>

#include "app/window/Edit.h"
#include "gui/MainWindow.h"
#include "gui/MenuFill.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"

namespace ry {
namespace {

class HintWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = AudioEngine::offline(48000);
    edit = std::make_unique<Edit>(platform, *engine, 15.0, 15.0);
    edit->shell.startUp();
    window = std::make_unique<MainWindow>(*edit, platform);
    window->show();
    // The tooltips and menus below need the window on screen; if it never appears, the fatal
    // failure here skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // The tooltip is one for the whole application, so one left visible would leak into the next
    // test's isVisible checks.
    QToolTip::hideText();
    window.reset();
    edit.reset();
  }

  // The tooltip the pointer brings up, resting on the middle of `w`.
  QString hoverToolTip(QWidget* w) {
    // Hidden first so that a tooltip left from an earlier call is not taken for this widget's; an
    // empty string means the widget showed none.
    QToolTip::hideText();
    const QPoint middle = w->rect().center();
    // The event carries both the local and the global position, as a resting pointer's does.
    QHelpEvent help(QEvent::ToolTip, middle, w->mapToGlobal(middle));
    QApplication::sendEvent(w, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  // Matches the caption with its mnemonic ampersand, such as "&File"; gives null if no menu has
  // that caption.
  QMenu* menuNamed(const QString& title) {
    for (QAction* a : window->menuBar()->actions()) {
      if (a->text() == title) return a->menu();
    }
    return nullptr;
  }

  std::unique_ptr<AudioEngine> engine;
  QtPlatform platform;
  std::unique_ptr<Edit> edit;
  std::unique_ptr<MainWindow> window;
};

TEST_F(HintWidgetsTest, TheGreyPlayButtonSaysWhichBoxTurnsItOn) {
  QWidget* play = window->widgetOf(edit->playButton);
  ASSERT_NE(play, nullptr);
  // No channel box is ticked after start-up, so Play starts grey and its hint points to the box in
  // column "T".
  ASSERT_FALSE(play->isEnabled());
  EXPECT_TRUE(hoverToolTip(play).contains(QStringLiteral("column \"T\"")))
      << hoverToolTip(play).toStdString();

  // Ticking the first channel's box enables Play, and the hint turns to the Space key instead.
  QTest::mouseClick(window->widgetOf(edit->channelSwitch[0]), Qt::LeftButton);
  ASSERT_TRUE(play->isEnabled());
  const QString tip = hoverToolTip(play);
  EXPECT_TRUE(tip.contains(QStringLiteral("Space"))) << tip.toStdString();
  EXPECT_FALSE(tip.contains(QStringLiteral("column \"T\""))) << tip.toStdString();
}

TEST_F(HintWidgetsTest, ADraggedSliderShowsItsValueBesideTheThumb) {
  auto* volume = qobject_cast<QScrollBar*>(window->widgetOf(edit->volumeSlider[1]));
  ASSERT_NE(volume, nullptr);
  // Pressing the thumb shows the value tip at once, with the value the slider already has.
  volume->setSliderDown(true);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdString(), "0 dB");
  // Slider units are hundredths of a dB: -600 is -6 dB, and -1250 below is -12.5 dB.
  volume->setSliderPosition(-600);
  EXPECT_EQ(edit->volumeSlider[1].value(), -600);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdString(), "-6 dB");
  volume->setSliderPosition(-1250);
  EXPECT_EQ(QToolTip::text().toStdString(), "-12.5 dB");
  volume->setSliderDown(false);
  // Resting on the bar afterwards shows the same value after what the bar is for.
  EXPECT_EQ(volume->toolTip().toStdString(), "Volume of channel 2: -12.5 dB");

  auto* tempo = qobject_cast<QScrollBar*>(window->widgetOf(edit->tempoSlider));
  ASSERT_NE(tempo, nullptr);
  tempo->setSliderDown(true);
  // Position 266 is 500 - 234, so 234 ms a step; at two steps a beat, 60000 / 468 gives about
  // 128.2 BPM.
  tempo->setSliderPosition(500 - 234);
  EXPECT_EQ(QToolTip::text().toStdString(), "128.2 BPM (234 ms a step)");
  tempo->setSliderDown(false);
}

TEST_F(HintWidgetsTest, OpenRecentIsASubmenuWithMissingFilesGrey) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string kept = dir.filePath(QStringLiteral("kept.drm")).toStdString();
  const std::string gone = dir.filePath(QStringLiteral("gone.drm")).toStdString();
  // Channel 7 gets step 5 at x 825, the middle of that step's 150-wide cell, so that opening the
  // file later has a step to show.
  edit->channelSwitch[6].setValue(1);
  edit->grid.toggleStep(6, 150 * 5 + 75, 5);
  ASSERT_TRUE(edit->files.writePattern(kept));
  // The file added last is listed first, so kept.drm is item 1 and gone.drm item 2.
  edit->recent.add(gone);  // never written
  edit->recent.add(kept);

  QMenu* file = menuNamed(QStringLiteral("&File"));
  ASSERT_NE(file, nullptr);
  QMenu* recent = nullptr;
  for (QAction* a : file->actions()) {
    if (menuItemOf(a) == &edit->openRecentMenu) recent = a->menu();
  }
  ASSERT_NE(recent, nullptr) << "Open Recent shows as a submenu";
  // Emitting the signal fills the submenu as opening it would, without a popup to close.
  emit recent->aboutToShow();
  const QList<QAction*> items = recent->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_TRUE(items[0]->text().startsWith(QStringLiteral("1 kept.drm")))
      << items[0]->text().toStdString();
  EXPECT_TRUE(items[0]->isEnabled());
  EXPECT_TRUE(items[1]->text().startsWith(QStringLiteral("2 gone.drm")));
  EXPECT_FALSE(items[1]->isEnabled());

  // The grid is cleared first, so the step checked after the trigger can only come from the file.
  edit->clearGridButton.userClick();
  items[0]->trigger();
  EXPECT_EQ(edit->channels[6].stepOn[5], 1) << "the pattern was opened";
  EXPECT_EQ(recent->actions().size(), 2) << "the submenu follows the list";
}

TEST_F(HintWidgetsTest, PreviewSoundsIsATickedOptionOfTheEditMenu) {
  QMenu* editMenu = menuNamed(QStringLiteral("&Edit"));
  ASSERT_NE(editMenu, nullptr);
  QAction* preview = nullptr;
  for (QAction* a : editMenu->actions()) {
    // menuItemOf maps the Qt action back to the model's menu item, so the option is found without
    // relying on its caption.
    if (menuItemOf(a) == &edit->previewSoundsItem) preview = a;
  }
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isCheckable());
  // Preview is on at start-up; each trigger flips both the model's option and the tick.
  EXPECT_TRUE(preview->isChecked());
  preview->trigger();
  EXPECT_FALSE(edit->preview.on());
  EXPECT_FALSE(preview->isChecked());
  preview->trigger();
  EXPECT_TRUE(edit->preview.on());
  EXPECT_TRUE(preview->isChecked());
}

}  // namespace
}  // namespace ry
