// The real window over the offline audio engine, driven with Qt's simulated mouse and keys: what
// the user does reaches the controls, and what the controls hold is what the window shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/Edit.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"
#include "sound/Voice.h"

namespace ry {
namespace {

constexpr QRgb kRowGrey = 0xFFE0E0E0;
constexpr QRgb kDotRed = 0xFFFF0000;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = AudioEngine::offline(48000);
    edit = std::make_unique<Edit>(platform, *engine, 15.0, 15.0);
    edit->shell.startUp();
    window = std::make_unique<MainWindow>(*edit, platform);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    edit.reset();
  }

  template <class W = QWidget>
  W* widget(const Control& c) {
    W* w = qobject_cast<W*>(window->widgetOf(c));
    EXPECT_NE(w, nullptr) << c.name();
    return w;
  }

  std::unique_ptr<AudioEngine> engine;
  QtPlatform platform;
  std::unique_ptr<Edit> edit;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, GridClickSetsStepAndPaintsItsRedDotUntilClearGrid) {
  constexpr int kRow = 2;
  constexpr int kStep = 4;
  QWidget* row = widget(edit->gridRow[kRow]);
  ASSERT_NE(row, nullptr);
  // Cell 4 spans pixels 40..49 of the 14-pixel row.
  const QPoint cellCentre(10 * kStep + 5, 7);

  QTest::mouseClick(row, Qt::LeftButton, {}, cellCentre);

  EXPECT_EQ(edit->channels[kRow].stepOn[kStep], 1);
  EXPECT_EQ(edit->channels[kRow].stepX[kStep], 150 * kStep + 75);
  const QImage shown = row->grab().toImage();
  EXPECT_EQ(shown.pixel(cellCentre), kDotRed);
  EXPECT_EQ(shown.pixel(cellCentre + QPoint(3, 0)), kDotRed);
  EXPECT_EQ(shown.pixel(cellCentre + QPoint(-20, 0)), kRowGrey) << "only the clicked cell";
  EXPECT_EQ(shown.pixel(80, 2), 0xFF202020u) << "bar line after the eighth cell";
  EXPECT_EQ(shown.pixel(30, 2), 0xFF808080u) << "step line";
  for (int c = 0; c < kChannels; ++c) {
    if (c != kRow) {
      EXPECT_EQ(edit->channels[c].stepOn[kStep], 0) << "row " << c;
    }
  }

  QTest::mouseClick(widget(edit->clearGridButton), Qt::LeftButton);

  EXPECT_EQ(edit->channels[kRow].stepOn[kStep], 0);
  EXPECT_EQ(row->grab().toImage().pixel(cellCentre), kRowGrey);
}

TEST_F(MainWindowTest, EditMenuFollowsFileAndItsKeysUndoAndRedoWhatTheGridShows) {
  const QList<QAction*> menus = window->menuBar()->actions();
  ASSERT_GE(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), "File");
  EXPECT_EQ(menus[1]->text(), "Edit");
  QMenu* editMenu = menus[1]->menu();
  ASSERT_NE(editMenu, nullptr);
  const QList<QAction*> items = editMenu->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Z")});
  EXPECT_EQ(items[1]->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
  EXPECT_FALSE(items[0]->isEnabled());

  QWidget* row = widget(edit->gridRow[5]);
  ASSERT_NE(row, nullptr);
  const QPoint cell(10 * 6 + 5, 7);
  QTest::mouseClick(row, Qt::LeftButton, {}, cell);
  QTest::mouseClick(widget(edit->clearGridButton), Qt::LeftButton);
  ASSERT_EQ(row->grab().toImage().pixel(cell), kRowGrey);
  EXPECT_EQ(editMenu->actions()[0]->text(), "Undo Clear Grid");

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QRgb shows;
    const char* undoCaption;
  } presses[] = {
      {Qt::Key_Z, Qt::ControlModifier, kDotRed, "Undo Set Step"},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, kRowGrey, "Undo Clear Grid"},
      {Qt::Key_Z, Qt::ControlModifier, kDotRed, "Undo Set Step"},
      {Qt::Key_Y, Qt::ControlModifier, kRowGrey, "Undo Clear Grid"},
  };
  for (const auto& p : presses) {
    QTest::keyClick(window.get(), p.key, p.modifiers);
    EXPECT_EQ(row->grab().toImage().pixel(cell), p.shows) << p.undoCaption;
    EXPECT_EQ(editMenu->actions()[0]->text(), p.undoCaption);
    EXPECT_TRUE(editMenu->actions()[0]->isEnabled());
  }
}

TEST_F(MainWindowTest, FixedClientAreaAndControlsAtTheirPlaces) {
  EXPECT_EQ(window->windowTitle(), "Rytmora");
  EXPECT_EQ(window->centralWidget()->size(), QSize(836, 443));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

  struct Place {
    const Control* control;
    QRect pixels;  // relative to the container
  };
  const Place places[] = {
      {&edit->gridPanel, QRect(190, 57, 326, 143)},
      {&edit->gridRow[0], QRect(0, 0, 320, 14)},
      {&edit->gridRow[7], QRect(0, 7 * 18, 320, 14)},
      {&edit->soundChooser[7], QRect(18, 57 + 7 * 18, 137, 21)},
      {&edit->clearGridButton, QRect(298, 210, 87, 25)},
      {&edit->pitchSlider[3], QRect(700, 111, 71, 15)},
      {&edit->songList, QRect(608, 224, 207, 134)},
      {&edit->padButton[15], QRect(778, 368, 48, 40)},
  };
  for (const Place& p : places) {
    QWidget* w = window->widgetOf(*p.control);
    ASSERT_NE(w, nullptr) << p.control->name();
    EXPECT_EQ(w->geometry(), p.pixels) << p.control->name() << "(" << p.control->index() << ")";
  }
  EXPECT_EQ(widget(edit->gridRow[0])->parentWidget(), widget(edit->gridPanel));
  EXPECT_TRUE(widget(edit->rulerLabel[8])->isHidden());
}

TEST_F(MainWindowTest, RightPressOnPadOpensKitMenuAndPlaysNothing) {
  constexpr int kPad = 3;
  constexpr int kChosen = 7;
  QWidget* pad = widget(edit->padButton[kPad]);
  ASSERT_NE(pad, nullptr);
  const int k = edit->padMap[kPad];
  ASSERT_TRUE(edit->padVoices[k]);
  const int playsBefore = edit->padVoices[k]->playCalls();

  int menuItems = -1;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    menuItems = static_cast<int>(menu->actions().size());
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().at(kChosen)).center());
  });
  QTest::mousePress(pad, Qt::RightButton);
  QTest::mouseRelease(pad, Qt::RightButton);

  EXPECT_EQ(menuItems, kKitSize) << "the kit menu opened at the right press";
  EXPECT_EQ(edit->padVoices[k]->playCalls(), playsBefore) << "a right press plays nothing";
  EXPECT_EQ(edit->currentPad, kPad);
  EXPECT_EQ(edit->padMap[kPad], kChosen);
  EXPECT_EQ(widget<QLabel>(edit->padLabel[kPad])->text().toStdString(), edit->shortNames[kChosen]);

  QTest::mouseClick(pad, Qt::LeftButton);
  EXPECT_EQ(edit->padVoices[kChosen]->playCalls(), 1) << "a left click plays the pad's sound";
}

TEST_F(MainWindowTest, UserActionsReachControlsAndControlChangesReachWidgets) {
  // Keys on the tempo bar: the control's change handler shows the new tempo.
  auto* tempo = widget<QScrollBar>(edit->tempoSlider);
  auto* tempoLabel = widget<QLabel>(edit->bpmDisplay);
  ASSERT_TRUE(tempo && tempoLabel);
  const std::string tempoBefore = tempoLabel->text().toStdString();
  QTest::keyClick(tempo, Qt::Key_Right);
  EXPECT_EQ(edit->tempoSlider.value(), 251);
  EXPECT_EQ(tempo->value(), 251);
  QTest::keyClick(tempo, Qt::Key_End);
  EXPECT_EQ(edit->tempoSlider.value(), 350);
  EXPECT_NE(tempoLabel->text().toStdString(), tempoBefore);
  EXPECT_EQ(tempoLabel->text().toStdString(), edit->bpmDisplay.caption());

  // From code: the widget follows without acting on its own.
  edit->tempoSlider.setValue(-400);
  EXPECT_EQ(tempo->value(), -400);
  EXPECT_EQ(tempoLabel->text().toStdString(), edit->bpmDisplay.caption());

  // The channel box: ticking it makes Play and Store usable.
  QTest::mouseClick(widget(edit->channelSwitch[0]), Qt::LeftButton);
  EXPECT_EQ(edit->channelSwitch[0].value(), 1);
  EXPECT_TRUE(widget<QCheckBox>(edit->channelSwitch[0])->isChecked());
  EXPECT_TRUE(widget(edit->playButton)->isEnabled());
  EXPECT_TRUE(widget(edit->storeButton)->isEnabled());

  // The song list: a click selects, the Delete key removes the selected entry.
  edit->songList.addItem("A 1");
  edit->songList.addItem("A 2");
  auto* list = widget<QListWidget>(edit->songList);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), -1);
  int listClicks = 0;
  edit->songList.onClick = [&, recall = edit->songList.onClick] {
    ++listClicks;
    recall();
  };
  const QPoint secondEntry = list->visualItemRect(list->item(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, secondEntry);
  EXPECT_EQ(edit->songList.listIndex(), 1);
  EXPECT_EQ(listClicks, 1);
  // Pressing the selected entry again clicks it again (recalls its slot once more).
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, secondEntry);
  EXPECT_EQ(listClicks, 2);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(edit->songList.items(), std::vector<std::string>{"A 1"});
  EXPECT_EQ(list->count(), 1);
}

TEST_F(MainWindowTest, PlayRunsTheStepTimerUntilStop) {
  QTest::mouseClick(widget(edit->channelSwitch[1]), Qt::LeftButton);
  QPushButton* play = widget<QPushButton>(edit->playButton);
  ASSERT_NE(play, nullptr);
  ASSERT_FALSE(window->timerDriver().running());

  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_TRUE(window->timerDriver().running());
  EXPECT_EQ(play->text(), "Stop");
  // The ticks arrive through the Qt event loop only.
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->stepTimer.ticksDelivered() >= 20; }, 5000));

  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_FALSE(window->timerDriver().running());
  EXPECT_EQ(play->text(), "Play");
  const auto ticks = edit->stepTimer.ticksDelivered();
  QTest::qWait(20);
  EXPECT_EQ(edit->stepTimer.ticksDelivered(), ticks);
}

}  // namespace
}  // namespace ry
