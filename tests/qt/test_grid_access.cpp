// The step grid for the keyboard and for screen readers, in the real window on the offscreen
// platform: Tab reaches the grid, arrows move a cursor that only the keyboard shows, Enter sets
// a step, and Qt's accessibility interfaces name every cell and tell the sliders' values.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <memory>
#include <tuple>
#include <vector>

#include "app/window/Edit.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "gui/StepGridWidget.h"
#include "sound/AudioEngine.h"

namespace ry {
namespace {

constexpr QRgb kDotRed = 0xFFFF0000;
constexpr QRgb kCursorBlack = 0xFF000000;

class GridAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = AudioEngine::offline(48000);
    edit = std::make_unique<Edit>(platform, *engine, 15.0, 15.0);
    edit->shell.startUp();
    window = std::make_unique<MainWindow>(*edit, platform);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid = window->widgetOf(edit->gridPanel);
    ASSERT_NE(grid, nullptr);
  }
  void TearDown() override {
    window.reset();
    edit.reset();
  }

  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : window.get(), k, modifiers);
  }
  // Tabs from where the focus is until the grid has it; the number of Tabs, or -1.
  int tabToGrid() {
    for (int n = 1; n <= 60; ++n) {
      key(Qt::Key_Tab);
      if (QApplication::focusWidget() == grid) return n;
    }
    return -1;
  }
  QImage gridImage() { return grid->grab().toImage(); }
  // The pixel on the left edge of a cell, half-way down: the cursor's frame when it is there.
  QRgb cellEdge(const QImage& image, int c, int s) { return image.pixel(10 * s, 18 * c + 7); }

  std::unique_ptr<AudioEngine> engine;
  QtPlatform platform;
  std::unique_ptr<Edit> edit;
  std::unique_ptr<MainWindow> window;
  QWidget* grid = nullptr;
};

TEST_F(GridAccessTest, TabReachesTheGridAndArrowsAndEnterSetAStep) {
  const QImage unfocused = gridImage();
  EXPECT_GT(tabToGrid(), 0) << "Tab never reached the grid";
  EXPECT_TRUE(edit->gridCursor.shown());
  QImage shown = gridImage();
  EXPECT_EQ(cellEdge(shown, 0, 0), kCursorBlack) << "the cursor frames the first cell";

  key(Qt::Key_Right);
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  EXPECT_EQ(edit->gridCursor.row(), 1);
  EXPECT_EQ(edit->gridCursor.step(), 2);
  shown = gridImage();
  EXPECT_EQ(cellEdge(shown, 1, 2), kCursorBlack);
  EXPECT_NE(cellEdge(shown, 0, 0), kCursorBlack) << "one cursor";

  key(Qt::Key_Return);
  EXPECT_EQ(edit->channels[1].stepOn[2], 1);
  EXPECT_EQ(edit->channels[1].stepX[2], 375);
  EXPECT_EQ(gridImage().pixel(10 * 2 + 5, 18 * 1 + 7), kDotRed);
  EXPECT_EQ(edit->undoItem.caption(), "Undo Set Step");

  // Tab on: the cursor is gone and the grid looks as it did, but for the dot.
  key(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), grid);
  EXPECT_FALSE(edit->gridCursor.shown());
  edit->grid.toggleStep(1, 375, 2);
  EXPECT_EQ(gridImage(), unfocused);

  // Shift+Tab comes back to it; Space is still Play/Stop there.
  key(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), grid);
  EXPECT_TRUE(edit->gridCursor.shown());
  edit->channelSwitch[1].userClick();
  ASSERT_TRUE(edit->playButton.enabled());
  key(Qt::Key_Space);
  EXPECT_EQ(edit->playButton.caption(), "Stop");
  key(Qt::Key_Space);
  EXPECT_EQ(edit->playButton.caption(), "Play");
}

TEST_F(GridAccessTest, AClickedGridLooksAsItAlwaysDid) {
  const QImage before = gridImage();
  QWidget* row = window->widgetOf(edit->gridRow[3]);
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10 * 6 + 5, 7));
  EXPECT_EQ(QApplication::focusWidget(), row) << "the row has the focus, as it always had";
  EXPECT_EQ(edit->channels[3].stepOn[6], 1);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10 * 6 + 5, 7));
  EXPECT_EQ(edit->channels[3].stepOn[6], 0);
  EXPECT_EQ(gridImage(), before) << "no cursor after clicks";

  // The keyboard goes on from the cell clicked.
  key(Qt::Key_Right);
  EXPECT_EQ(edit->gridCursor.row(), 3);
  EXPECT_EQ(edit->gridCursor.step(), 7);
  EXPECT_EQ(cellEdge(gridImage(), 3, 7), kCursorBlack);
}

TEST_F(GridAccessTest, ScreenReadersSeeATableOfNamedCheckableCells) {
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  ASSERT_EQ(table->childCount(), 256);

  edit->grid.toggleStep(1, 675, 4);
  QAccessibleInterface* cell = table->child(1 * 32 + 4);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), "Channel 2, 01 KICK 1, step 5 of 32, on");
  EXPECT_EQ(cell->role(), QAccessible::Cell);
  EXPECT_TRUE(cell->state().checkable);
  EXPECT_TRUE(cell->state().checked);
  EXPECT_EQ(cell->parent(), table);
  EXPECT_EQ(table->indexOfChild(cell), 36);
  EXPECT_EQ(table->child(36), cell) << "one interface per cell";
  EXPECT_EQ(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
  EXPECT_EQ(table->child(7 * 32 + 31)->text(QAccessible::Name),
            "Channel 8, 06 CRASH, step 32 of 32, off");

  // The focused child follows the cursor; each move is announced as a focus on the cell, the
  // change of its step as a change of the cell.
  std::vector<std::tuple<int, int, bool>> announced;
  QObject::connect(static_cast<StepGridWidget*>(grid), &StepGridWidget::cellAnnounced, grid,
                   [&announced](int c, int s, bool moved) { announced.emplace_back(c, s, moved); });
  ASSERT_GT(tabToGrid(), 0);
  key(Qt::Key_Down);
  for (int i = 0; i < 4; ++i) key(Qt::Key_Right);
  EXPECT_EQ(table->focusChild(), cell);
  EXPECT_TRUE(cell->state().focused);
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.back(), std::make_tuple(1, 4, true));
  EXPECT_EQ(announced.size(), 6u) << "Tab and five arrows";
  key(Qt::Key_Return);
  EXPECT_EQ(announced.back(), std::make_tuple(1, 4, false));
  EXPECT_EQ(cell->text(QAccessible::Name), "Channel 2, 01 KICK 1, step 5 of 32, off");
  key(Qt::Key_Return);
  EXPECT_TRUE(cell->state().checked);

  // Its action sets or clears the step, as Enter does.
  QAccessibleActionInterface* action = cell->actionInterface();
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  action->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(edit->channels[1].stepOn[4], 0);
  EXPECT_FALSE(cell->state().checked);
  EXPECT_EQ(cell->text(QAccessible::Name), "Channel 2, 01 KICK 1, step 5 of 32, off");
}

TEST_F(GridAccessTest, SlidersTellTheirValuesInTheirUnits) {
  struct Case {
    ScrollBar* bar;
    int value;
    const char* name;
    double units;  // what a screen reader reads as the number: dB, percent, Hz, BPM
  };
  const Case cases[] = {
      {&edit->volumeSlider[0], -600, "Volume of channel 1", -6.0},
      {&edit->panSlider[2], -4000, "Pan of channel 3, left to right", -40.0},
      {&edit->pitchSlider[7], 5000, "Pitch of channel 8", 15000.0},
      {&edit->tempoSlider, 350, "Tempo, 33 to 200 BPM", 200.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* w = window->widgetOf(*c.bar);
    ASSERT_NE(w, nullptr);
    c.bar->userSetValue(c.value);
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), c.name);
    EXPECT_EQ(slider->text(QAccessible::Value).toStdString(), c.bar->valueText(c.value));
    EXPECT_EQ(w->toolTip().toStdString(), std::string(c.name) + ": " + c.bar->valueText(c.value));
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.units);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), c.bar->inUnits(c.bar->min()));
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), c.bar->inUnits(c.bar->max()));
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window->widgetOf(edit->panSlider[2]))
                ->text(QAccessible::Value),
            "L 40%");

  // Set through the interface as the user sets it: the handler runs and the voice hears it.
  QAccessibleInterface* volume =
      QAccessible::queryAccessibleInterface(window->widgetOf(edit->volumeSlider[0]));
  volume->valueInterface()->setCurrentValue(-12.0);  // dB
  EXPECT_EQ(edit->volumeSlider[0].value(), -1200);
  EXPECT_EQ(volume->text(QAccessible::Value), "-12 dB");
  EXPECT_EQ(edit->undoItem.caption(), "Undo Volume of Channel 1");
}

}  // namespace
}  // namespace ry
