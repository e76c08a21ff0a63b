// The real window's keys, menus, tooltips and file drops, driven with Qt's simulated keys and
// events on the offscreen platform: what reaches the model is what the key map decided for the
// widget that has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/window/Edit.h"
#include "app/window/KeyMap.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"
#include "sound/Voice.h"

namespace ry {
namespace {

// Each test gets a fresh offline engine, a started-up model and a shown, active window, so focus
// and key delivery behave as on a desktop.
class WindowKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = AudioEngine::offline(48000);
    edit = std::make_unique<Edit>(platform, *engine, 15.0, 15.0);
    edit->shell.startUp();
    window = std::make_unique<MainWindow>(*edit, platform);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    // The window is reset before the model, the reverse of construction, since the window was
    // built from *edit.
    window.reset();
    edit.reset();
  }

  // widgetOf maps a model control to its Qt widget and can return null, which pressOn asserts
  // against.
  QWidget* widget(const Control& c) { return window->widgetOf(c); }

  // Gives a control's widget the focus and presses a key on it, as the keyboard would.
  void pressOn(const Control& c, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* w = widget(c);
    ASSERT_NE(w, nullptr) << c.name();
    w->setFocus();
    // Checking the focus matters because the key map decides by the widget that has it; a key sent
    // to an unfocused widget would test the wrong case.
    ASSERT_EQ(QApplication::focusWidget(), w) << c.name();
    QTest::keyClick(w, key, modifiers);
  }

  // padMap turns a pad number into an index into padVoices, and playCalls counts how often that
  // voice was started.
  int padPlays(int pad) { return edit->padVoices[edit->padMap[pad]]->playCalls(); }

  std::unique_ptr<AudioEngine> engine;
  QtPlatform platform;
  std::unique_ptr<Edit> edit;
  std::unique_ptr<MainWindow> window;
};

// The File menu's shortcuts must equal what menuShortcut gives for each caption, so the menu shows
// the same keys the key map acts on; separators have no caption and are skipped.
TEST_F(WindowKeysTest, FileMenuShowsItsShortcutsAndHelpFollowsIt) {
  const QList<QAction*> bar = window->menuBar()->actions();
  ASSERT_EQ(bar.size(), 4);
  EXPECT_EQ(bar[0]->text(), "&File") << "Alt+F opens File";
  EXPECT_EQ(bar[1]->text(), "&Edit");
  EXPECT_EQ(bar[2]->text(), "&Kit");
  EXPECT_EQ(bar[3]->text(), "&Help");
  for (QAction* action : bar[0]->menu()->actions()) {
    if (action->isSeparator()) continue;
    const std::string caption = action->text().toStdString();
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText).toStdString(),
              menuShortcut(caption))
        << caption;
  }
  QStringList help;
  for (QAction* action : bar[3]->menu()->actions()) help << action->text();
  EXPECT_EQ(help, QStringList({"Getting Started", "Keyboard Shortcuts", "About Rytmora"}));
}

// A stored slot and an active step are set up first, so Ctrl+N on the grid has something to clear
// in both.
TEST_F(WindowKeysTest, CtrlNRunsInitializeFromTheKeyboard) {
  edit->channelSwitch[0].setValue(1);
  edit->grid.toggleStep(0, 75, 0);
  edit->slotButton[0].click();  // stores the pattern into slot 0
  ASSERT_EQ(edit->patternSlots[0].stored, kTrue);

  pressOn(edit->gridRow[0], Qt::Key_N, Qt::ControlModifier);

  EXPECT_EQ(edit->patternSlots[0].stored, kFalse);
  EXPECT_EQ(edit->channels[0].stepOn[0], 0);
}

TEST_F(WindowKeysTest, SpacePlaysWhereverTheFocusIsAndEnterPressesTheFocusedControl) {
  // Switching channel 0 on is what enables Play, as the next line asserts.
  QTest::mouseClick(widget(edit->channelSwitch[0]), Qt::LeftButton);
  ASSERT_TRUE(edit->playButton.enabled());
  QWidget* row = widget(edit->gridRow[0]);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 7));
  EXPECT_EQ(QApplication::focusWidget(), row) << "a click on the grid gives it the focus";

  // Space toggles playback: the step timer runs and the Play button reads Stop, then a second
  // Space stops it.
  QTest::keyClick(row, Qt::Key_Space);
  EXPECT_TRUE(edit->stepTimer.enabled());
  EXPECT_EQ(widget(edit->playButton)->property("text").toString(), "Stop");
  QTest::keyClick(row, Qt::Key_Space);
  EXPECT_FALSE(edit->stepTimer.enabled());

  // Getting Started: tick a box, then Space. Enter ticks the focused box, Space plays from it
  // and leaves the tick alone.
  pressOn(edit->channelSwitch[1], Qt::Key_Return);
  // QTRY_COMPARE retries until its timeout, because the tick from Return may land only after the
  // key event has been handled.
  QTRY_COMPARE(edit->channelSwitch[1].value(), 1);
  EXPECT_FALSE(edit->stepTimer.enabled());
  pressOn(edit->channelSwitch[1], Qt::Key_Space);
  EXPECT_TRUE(edit->stepTimer.enabled());
  EXPECT_EQ(edit->channelSwitch[1].value(), 1);
  pressOn(edit->channelSwitch[1], Qt::Key_Space);
  EXPECT_FALSE(edit->stepTimer.enabled());

  // The name box types Space; Ctrl+Space plays from there.
  edit->patternNameBox.setEnabled(true);
  // In the name box Space is typed as text and does not start playback.
  pressOn(edit->patternNameBox, Qt::Key_Space);
  EXPECT_EQ(edit->patternNameBox.text(), " ");
  EXPECT_FALSE(edit->stepTimer.enabled());
  // Ctrl+Space plays even from the name box, where plain Space is text.
  pressOn(edit->patternNameBox, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(edit->stepTimer.enabled());
  pressOn(edit->patternNameBox, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(edit->stepTimer.enabled());
}

TEST_F(WindowKeysTest, PadKeysPlayTheirPadsOnceButTypeInTheNameBox) {
  QWidget* row = widget(edit->gridRow[3]);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 7));
  const int firstBefore = padPlays(0);
  const int lastBefore = padPlays(15);

  QTest::keyClick(row, Qt::Key_1);
  QTest::keyClick(row, Qt::Key_I);
  EXPECT_EQ(padPlays(0), firstBefore + 1);
  EXPECT_EQ(padPlays(15), lastBefore + 1);
  EXPECT_EQ(edit->currentPad, 15);

  // The final true marks the event as auto-repeat, which the key map must ignore.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), true);
  QApplication::sendEvent(row, &repeat);
  EXPECT_EQ(padPlays(0), firstBefore + 1) << "auto-repeat does not retrigger";

  edit->patternNameBox.setEnabled(true);
  pressOn(edit->patternNameBox, Qt::Key_1);
  // While the name box has the focus, the digit is typed and no pad plays.
  EXPECT_EQ(edit->patternNameBox.text(), "1");
  EXPECT_EQ(padPlays(0), firstBefore + 1) << "no pad while the name box has the focus";
}

TEST_F(WindowKeysTest, WidgetsShowTheirControlsTooltips) {
  EXPECT_TRUE(widget(edit->padButton[8])->toolTip().contains("(Q)"));
  EXPECT_TRUE(widget(edit->playButton)->toolTip().contains("Space"));
  EXPECT_TRUE(widget(edit->percussionSetLabel)->toolTip().contains("does nothing"));
  edit->deviceChooser.addItem("A device with a name much longer than its chooser");
  // The long name is selected last so the tooltip has to carry the full text the narrow chooser
  // cuts off.
  edit->deviceChooser.setListIndex(edit->deviceChooser.listCount() - 1);
  EXPECT_TRUE(widget(edit->deviceChooser)
                  ->toolTip()
                  .contains("A device with a name much longer than its chooser"));
}

// The file is written with channel 4's step 9 on, then Initialize clears it, so only a successful
// open can bring that step back.
TEST_F(WindowKeysTest, DroppedPatternFileOpensAsOpenPatternWould) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("dropped.drm"));
  edit->channelSwitch[4].setValue(1);
  edit->grid.toggleStep(4, 150 * 9 + 75, 9);
  ASSERT_TRUE(edit->files.writePattern(path.toStdString()));
  edit->shell.initialize();
  ASSERT_EQ(edit->channels[4].stepOn[9], 0);

  QMimeData data;
  // The drag carries both a file URL and plain text; a line edit would normally insert the text,
  // so this checks that the window opens the file instead.
  data.setUrls({QUrl::fromLocalFile(path)});
  data.setText(path);
  // Dropped on the name box, which takes dropped text: the file wins.
  edit->patternNameBox.setEnabled(true);
  QWidget* target = widget(edit->patternNameBox);
  // The drag-enter must be accepted, or no drop event would follow on a desktop.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // qWaitFor allows up to 2000 ms because the pattern may load after the drop event returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->channels[4].stepOn[9] == 1; }, 2000));
  // Slot 0 records the dropped path as its source file, as opening the pattern from the menu
  // would.
  EXPECT_EQ(edit->patternSlots[0].sourceFile, path.toStdString());
  EXPECT_EQ(edit->patternNameBox.text(), "") << "the path was not typed into the box";

  // Anything else is no drop for the window.
  QMimeData other;
  // A file that is not a pattern must be refused at drag-enter, so the window never receives the
  // drop.
  other.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt")))});
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &other, Qt::LeftButton, {});
  QApplication::sendEvent(widget(edit->gridRow[0]), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace ry
