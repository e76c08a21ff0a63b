// The Groove window over a real editor: each of its controls edits the groove through the
// commands (one undo step each), and it shows the groove again after an undo.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <memory>

#include "app/Edit.h"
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
  find<QSpinBox>("swing")->setValue(50);
  // Named in the program's time base: a step is an eighth note.
  EXPECT_EQ(find<QComboBox>("swingUnit")->itemText(0), QStringLiteral("8ths (every 2nd step)"));
  EXPECT_EQ(find<QComboBox>("swingUnit")->itemText(1),
            QStringLiteral("Quarters (every 4th step from the 3rd)"));
  find<QComboBox>("swingUnit")->setCurrentIndex(1);
  EXPECT_EQ(channel(2).swing, 50);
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

  // A step button raises its step's accent and selects it.
  find<QPushButton>("step3")->click();
  EXPECT_EQ(channel(2).accent[2], 1);
  EXPECT_EQ(find<QSpinBox>("step")->value(), 3);
  EXPECT_EQ(find<QPushButton>("step3")->text(), QStringLiteral("1"));

  find<QPushButton>("accentEvery4")->click();
  for (int j = 0; j < kSteps; ++j) EXPECT_EQ(channel(2).accent[j], j % 4 == 0 ? 4 : 2);
  EXPECT_EQ(find<QPushButton>("step1")->text(), QStringLiteral("4"));
  edit->history.undo();
  EXPECT_EQ(find<QPushButton>("step1")->text(), QStringLiteral("·"));
  EXPECT_EQ(find<QPushButton>("step3")->text(), QStringLiteral("1"));

  // Undo back to before the swing: the window shows what the groove is.
  while (edit->history.canUndo()) edit->history.undo();
  EXPECT_TRUE(edit->editorGroove.plain());
  EXPECT_EQ(find<QSpinBox>("swing")->value(), 0);
  EXPECT_EQ(find<QSpinBox>("humanizeMs")->value(), 0);

  find<QPushButton>("clearChannel")->click();
  EXPECT_TRUE(edit->editorGroove.plain());
}

}  // namespace
}  // namespace ry
