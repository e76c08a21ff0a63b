// The real window over the offline audio engine, driven with Qt's simulated mouse and keys: what
// the user does reaches the controls, and what the controls hold is what the window shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/window/AccessibleNames.h"
#include "app/window/Edit.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"
#include "sound/Voice.h"

namespace ry {
namespace {

constexpr QRgb kRowGrey = 0xFFE0E0E0;
constexpr QRgb kDotRed = 0xFFFF0000;

// Public, so that the table-driven cases below can act on the window.
class MainWindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    engine = makeEngine();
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

  // Offline: time passes only as a test renders frames.
  virtual std::unique_ptr<AudioEngine> makeEngine() { return AudioEngine::offline(48000); }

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
  // The view adds the toolkit's mnemonic (Alt+F, Alt+E) to the model's captions.
  EXPECT_EQ(menus[0]->text(), "&File");
  EXPECT_EQ(menus[1]->text(), "&Edit");
  QMenu* editMenu = menus[1]->menu();
  ASSERT_NE(editMenu, nullptr);
  const QList<QAction*> items = editMenu->actions();
  ASSERT_EQ(items.size(), 14);  // "Pattern", "Groove...", "Audio & MIDI..." added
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

// An output paced like a card, so that the step timer's device time runs on its own.
class PacedWindowTest : public MainWindowTest {
 public:
  std::unique_ptr<AudioEngine> makeEngine() override { return AudioEngine::paced(48000, 256); }
};

TEST_F(PacedWindowTest, PlayRunsTheStepTimerUntilStop) {
  QTest::mouseClick(widget(edit->channelSwitch[1]), Qt::LeftButton);
  QPushButton* play = widget<QPushButton>(edit->playButton);
  ASSERT_NE(play, nullptr);
  ASSERT_FALSE(window->timerDriver().running());

  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_TRUE(window->timerDriver().running());
  EXPECT_EQ(play->text(), "Stop");
  // The ticks arrive through the Qt event loop only.
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->stepTimer.ticksDelivered() >= 20; }, 5000));
  // The driver sleeps from step to step (250 ticks at the starting tempo), not tick to tick.
  const auto wakeUpsBefore = window->timerDriver().wakeUps();
  const auto ticksBefore = edit->stepTimer.ticksDelivered();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return edit->stepTimer.ticksDelivered() >= ticksBefore + 600; }, 5000));
  EXPECT_LE(window->timerDriver().wakeUps() - wakeUpsBefore, 20);

  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_FALSE(window->timerDriver().running());
  EXPECT_EQ(play->text(), "Play");
  const auto ticks = edit->stepTimer.ticksDelivered();
  QTest::qWait(20);
  EXPECT_EQ(edit->stepTimer.ticksDelivered(), ticks);
}

// A double click on a cell is a click and then the double click, which is no second click: the
// step toggles once; a third click toggles it again. The presses go through Qt's own double-click
// detection on the window, as the mouse's do.
TEST_F(MainWindowTest, DoubleClickOnACellTogglesItsStepOnceAndATripleClickTwice) {
  constexpr int kRow = 5;
  constexpr int kStep = 9;
  QWidget* row = widget(edit->gridRow[kRow]);
  ASSERT_NE(row, nullptr);
  QWindow* screen = window->windowHandle();
  ASSERT_NE(screen, nullptr);
  const QPoint cell = row->mapTo(window.get(), QPoint(10 * kStep + 5, 7));

  QTest::mouseDClick(screen, Qt::LeftButton, {}, cell);
  EXPECT_EQ(edit->channels[kRow].stepOn[kStep], 1) << "toggled once by the double click";
  EXPECT_EQ(row->grab().toImage().pixel(10 * kStep + 5, 7), kDotRed);

  QTest::mouseClick(screen, Qt::LeftButton, {}, cell, 1);
  EXPECT_EQ(edit->channels[kRow].stepOn[kStep], 0) << "toggled twice by the triple click";

  // A lone click still toggles: the next click is well after the double-click time.
  QTest::mouseClick(screen, Qt::LeftButton, {}, cell);
  EXPECT_EQ(edit->channels[kRow].stepOn[kStep], 1);
}

// The song list with two entries for a stored slot and an unsaved step in the editor: anything
// that raised the list's click would recall the slot and wipe that step.
class SongListTest : public MainWindowTest {
 public:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    edit->channelSwitch[0].setValue(1);
    edit->storeButton.click();
    edit->slotButton[0].click();
    edit->addButton.click();
    edit->addButton.click();
    edit->grid.toggleStep(0, 150 * kStep + 75, kStep);
    list = widget<QListWidget>(edit->songList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    ASSERT_EQ(edit->songList.listIndex(), -1);
    edit->songList.onClick = [this, recall = edit->songList.onClick] {
      ++clicks;
      recall();
    };
  }

  QPoint entry(int i) const { return list->visualItemRect(list->item(i)).center(); }
  bool unsavedStepKept() const { return edit->channels[0].stepOn[kStep] == 1; }
  int shownRow() const {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
  }

  static constexpr int kStep = 6;
  QListWidget* list = nullptr;
  int clicks = 0;
};

// What happens to the list without the user choosing an entry.
struct QuietCase {
  const char* what;
  std::function<void(SongListTest&)> act;
};

void PrintTo(const QuietCase& c, std::ostream* out) {
  *out << c.what;
}

class SongListQuiet : public SongListTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(SongListQuiet, RaisesNoClick) {
  GetParam().act(*this);
  QApplication::processEvents();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(edit->songList.listIndex(), -1);
  EXPECT_EQ(shownRow(), -1) << "the widget shows no selection the control does not hold";
  EXPECT_TRUE(unsavedStepKept());
}

INSTANTIATE_TEST_SUITE_P(
    FocusRightClicksAndTheProgramsOwnUpdates, SongListQuiet,
    ::testing::Values(
        QuietCase{"Tab into the list",
                  [](SongListTest& t) { t.list->setFocus(Qt::TabFocusReason); }},
        QuietCase{"File menu opened and closed with Escape after a click beside the entries",
                  [](SongListTest& t) {
                    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, {},
                                      QPoint(5, t.list->viewport()->height() - 3));
                    ASSERT_TRUE(t.list->hasFocus());
                    QMenu* file = t.window->menuBar()->actions().front()->menu();
                    ASSERT_NE(file, nullptr);
                    QTimer::singleShot(0, [file] { QTest::keyClick(file, Qt::Key_Escape); });
                    file->exec(t.window->mapToGlobal(QPoint(0, 0)));
                    QApplication::processEvents();
                  }},
        QuietCase{"right click on an entry",
                  [](SongListTest& t) {
                    QTest::mouseClick(t.list->viewport(), Qt::RightButton, {}, t.entry(1));
                  }},
        QuietCase{"middle click on an entry",
                  [](SongListTest& t) {
                    QTest::mouseClick(t.list->viewport(), Qt::MiddleButton, {}, t.entry(0));
                  }},
        QuietCase{"Add appends while the list has the focus", [](SongListTest& t) {
                    t.list->setFocus(Qt::TabFocusReason);
                    t.edit->addButton.click();
                    t.list->clearFocus();
                    t.list->setFocus(Qt::OtherFocusReason);
                  }}));

TEST_F(SongListTest, LeftClicksAndArrowKeysChooseAnEntry) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry(1));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit->songList.listIndex(), 1);
  EXPECT_FALSE(unsavedStepKept()) << "the click recalled slot A 1";
  EXPECT_EQ(shownRow(), 1);

  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(edit->songList.listIndex(), 0);
  EXPECT_EQ(shownRow(), 0);
  QTest::keyClick(list, Qt::Key_Up);  // already at the top: nothing is chosen again
  EXPECT_EQ(clicks, 2);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(edit->songList.listIndex(), 1);

  // A right click on the other entry changes nothing; the selection stays where it was.
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, entry(0));
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(edit->songList.listIndex(), 1);
  EXPECT_EQ(shownRow(), 1);
}

// Opening a song fills the list from code: the widget takes the whole list at once, not one
// rebuild per entry (which made a long list freeze the window).
TEST_F(MainWindowTest, OpeningALongSongFillsTheListWidgetInOneUpdate) {
  constexpr int kEntries = 32768;
  // Tempo, "LIST", the last entry's index and the entries of 18 characters; the slot records
  // after them may be left out.
  QByteArray song;
  const auto int16 = [&song](int v) {
    song.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
  };
  int16(100);
  song.append("LIST");
  int16(kEntries - 1);
  for (int i = 0; i < kEntries; ++i)
    song.append(QByteArray("00") + char('0' + i % 2) + QByteArray(15, ' '));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath("long.sng"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(song), song.size());
  file.close();
  const std::string path = file.fileName().toStdString();
  auto* list = widget<QListWidget>(edit->songList);
  ASSERT_NE(list, nullptr);
  int updates = 0;
  QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] { ++updates; });
  QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] { ++updates; });

  ASSERT_TRUE(edit->files.readSong(path));

  EXPECT_EQ(edit->songList.listCount(), kEntries);
  ASSERT_EQ(list->count(), kEntries);
  EXPECT_EQ(list->item(kEntries - 1)->text().toStdString(), edit->songList.items().back());
  EXPECT_LE(updates, 2) << "rows inserted or reset per entry";
  EXPECT_EQ(edit->songList.listIndex(), 0) << "Song mode selects the first entry";
  EXPECT_EQ(list->currentRow(), 0);
}

// The device chooser is narrower than many device names: its tooltip and its drop-down show the
// whole name.
TEST_F(MainWindowTest, DeviceChooserShowsTheWholeNameInItsTooltipAndDropDown) {
  const std::string name = "System audio output device, analogue stereo (front headphones)";
  edit->deviceChooser.addItem(name);
  edit->deviceChooser.setListIndex(edit->deviceChooser.listCount() - 1);
  auto* chooser = widget<QComboBox>(edit->deviceChooser);
  ASSERT_NE(chooser, nullptr);
  const int nameWidth = chooser->fontMetrics().horizontalAdvance(QString::fromStdString(name));
  ASSERT_GT(nameWidth, chooser->width()) << "the name must not fit the chooser itself";
  EXPECT_EQ(chooser->toolTip().toStdString(), name);

  chooser->showPopup();
  ASSERT_TRUE(chooser->view()->isVisible());
  EXPECT_GE(chooser->view()->viewport()->width(), nameWidth);
  chooser->hidePopup();
}

TEST_F(MainWindowTest, ALongPadNameEndsInAnEllipsisWithTheWholeNameInItsTooltip) {
  // The built-in kit's short names all fit: they show whole, as always.
  for (int p = 0; p < kPads; ++p) {
    auto* pad = widget<QLabel>(edit->padLabel[p]);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->text().toStdString(), edit->padLabel[p].caption());
  }
  auto* label = widget<QLabel>(edit->padLabel[0]);

  const QString name = QStringLiteral("Gamma Supersaw Stab");
  edit->padLabel[0].setCaption(name.toStdString());
  nameControls(*edit);
  ASSERT_GT(label->fontMetrics().horizontalAdvance(name), label->width());
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
  EXPECT_TRUE(name.startsWith(label->text().chopped(1))) << label->text().toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
  EXPECT_EQ(label->toolTip(), name);
}

TEST_F(MainWindowTest, TheTitleNamesTheKitInUse) {
  EXPECT_EQ(window->windowTitle(), "Rytmora");
  const std::string kit = "/usr/share/hydrogen/data/drumkits/HardElectro1";
  if (!QFile::exists(QString::fromStdString(kit))) GTEST_SKIP() << "hydrogen-drumkits missing";
  // The kit's load message (what went where) is answered as a user would.
  QTimer dismiss;
  dismiss.setInterval(10);
  QObject::connect(&dismiss, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  dismiss.start();
  ASSERT_TRUE(edit->kits.loadKit(kit));
  dismiss.stop();
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Rytmora \u2014 HardElectro1"));
  edit->builtInKitItem.userClick();
  EXPECT_EQ(window->windowTitle(), "Rytmora");
}

}  // namespace
}  // namespace ry
