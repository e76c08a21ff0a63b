// The Groove window over a real editor: each of its controls edits the groove through the
// commands (one undo step each), and it shows the groove again after an undo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "app/window/Edit.h"
#include "app/window/GridCursor.h"
#include "gui/GrooveWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"

namespace ry {
namespace {

class GrooveWindowQt : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = AudioEngine::offline(48000);
    edit = std::make_unique<Edit>(platform, *engine, 15.0, 15.0);
    edit->shell.startUp();
    window = std::make_unique<GrooveWindow>(edit->grooves);
    edit->grooves.onChanged = [this] { window->refresh(); };
  }
  void TearDown() override {
    edit->grooves.onChanged = nullptr;
    window.reset();
    edit.reset();
  }
  template <class W>
  W* find(const char* name) {
    W* w = window->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  const ChannelGroove& channel(int c) const { return edit->editorGroove.channels[c]; }

  QtPlatform platform;
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<Edit> edit;
  std::unique_ptr<GrooveWindow> window;
};

TEST_F(GrooveWindowQt, ControlsEditTheGrooveAndFollowUndo) {
  find<QComboBox>("channel")->setCurrentIndex(2);
  find<QSpinBox>("swing")->setValue(66);
  // Named in the program's time base: a step is an eighth note.
  EXPECT_EQ(find<QComboBox>("swingUnit")->itemText(0), QStringLiteral("8ths (every 2nd step)"));
  EXPECT_EQ(find<QComboBox>("swingUnit")->itemText(1),
            QStringLiteral("Quarters (every 4th step from the 3rd)"));
  find<QComboBox>("swingUnit")->setCurrentIndex(1);
  EXPECT_EQ(channel(2).swing, 66);
  EXPECT_EQ(channel(2).swingUnit, SwingUnit::kQuarters);
  find<QSpinBox>("humanizeMs")->setValue(12);
  find<QSpinBox>("humanizeVelocity")->setValue(25);
  EXPECT_EQ(channel(2).humanizeMs, 12);
  EXPECT_EQ(channel(2).humanizeVelocity, 25);
  find<QSpinBox>("step")->setValue(6);
  find<QSpinBox>("chance")->setValue(40);
  find<QComboBox>("accent")->setCurrentIndex(3);
  EXPECT_EQ(channel(2).probability[5], 40);
  EXPECT_EQ(channel(2).accent[5], 3);
  find<QSpinBox>("seed")->setValue(321);
  EXPECT_EQ(edit->editorGroove.seed, 321u);
  EXPECT_TRUE(channel(0).plain()) << "the other channels are left alone";

  // A step button makes its step louder (from normal: the accent) and selects it.
  find<QPushButton>("step3")->click();
  EXPECT_EQ(channel(2).accent[2], 4);
  EXPECT_EQ(find<QSpinBox>("step")->value(), 3);
  EXPECT_EQ(find<QPushButton>("step3")->text(), QStringLiteral("4"));

  find<QPushButton>("accentEvery4")->click();
  for (int j = 0; j < kSteps; ++j) EXPECT_EQ(channel(2).accent[j], j % 4 == 0 ? 4 : 0);
  EXPECT_EQ(find<QPushButton>("step1")->text(), QStringLiteral("4"));
  edit->history.undo();
  EXPECT_EQ(find<QPushButton>("step1")->text(), QStringLiteral("·"));
  EXPECT_EQ(find<QPushButton>("step3")->text(), QStringLiteral("4"));

  // Undo back to before the swing: the window shows what the groove is.
  while (edit->history.canUndo()) edit->history.undo();
  EXPECT_TRUE(edit->editorGroove.plain());
  EXPECT_EQ(find<QSpinBox>("swing")->value(), 50) << "straight";
  EXPECT_EQ(find<QSpinBox>("humanizeMs")->value(), 0);

  find<QPushButton>("clearChannel")->click();
  EXPECT_TRUE(edit->editorGroove.plain());
}

// The window follows the grid (the row and step the step cursor is on), names the channels with
// their sounds, and takes the main window's Undo and Play keys while it has the focus.
TEST_F(GrooveWindowQt, FollowsTheGridNamesSoundsAndTakesTheMainKeys) {
  EXPECT_EQ(find<QComboBox>("channel")->itemText(0), QStringLiteral("Channel 1: 02 SNARE 2"));
  edit->gridCursor.focusIn(FocusWay::Keyboard);
  edit->gridCursor.moveTo(4, 9);
  EXPECT_EQ(find<QComboBox>("channel")->currentIndex(), 4);
  EXPECT_EQ(find<QSpinBox>("step")->value(), 10);

  find<QSpinBox>("swing")->setValue(70);
  EXPECT_EQ(channel(4).swing, 70);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QSpinBox* humanize = find<QSpinBox>("humanizeMs");
  humanize->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), humanize);
  QTest::keyClick(humanize, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(channel(4).swing, kStraightSwing) << "Ctrl+Z undid the swing";
  QTest::keyClick(humanize, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(channel(4).swing, 70) << "Ctrl+Y redid it";
  edit->channelSwitch[4].setValue(1);
  edit->grid.toggleStep(4, 75, 0);
  QTest::keyClick(humanize, Qt::Key_Space);
  EXPECT_TRUE(edit->stepTimer.enabled()) << "Space plays from the window";
  QTest::keyClick(humanize, Qt::Key_Space);
  EXPECT_FALSE(edit->stepTimer.enabled());
}

}  // namespace
}  // namespace ry
