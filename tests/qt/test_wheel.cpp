// The mouse wheel over the window's choosers and sliders: it acts only on the control that has the
// keyboard focus, so scrolling across the window never changes a sound, a level or the tempo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "app/window/Edit.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"

namespace ry {
namespace {

struct WheelCase {
  const char* what;
  std::function<Control&(Edit&)> control;
  std::function<int(const Edit&)> value;
};

void PrintTo(const WheelCase& c, std::ostream* os) {
  *os << c.what;
}

int indexOf(const ComboBox& c) {
  return c.listIndex();
}

const WheelCase kWheelCases[] = {
    {"soundChooser", [](Edit& e) -> Control& { return e.soundChooser[2]; },
     [](const Edit& e) { return indexOf(e.soundChooser[2]); }},
    {"deviceChooser", [](Edit& e) -> Control& { return e.deviceChooser; },
     [](const Edit& e) { return indexOf(e.deviceChooser); }},
    {"volumeSlider", [](Edit& e) -> Control& { return e.volumeSlider[0]; },
     [](const Edit& e) { return e.volumeSlider[0].value(); }},
    {"panSlider", [](Edit& e) -> Control& { return e.panSlider[4]; },
     [](const Edit& e) { return e.panSlider[4].value(); }},
    {"pitchSlider", [](Edit& e) -> Control& { return e.pitchSlider[6]; },
     [](const Edit& e) { return e.pitchSlider[6].value(); }},
    {"tempoSlider", [](Edit& e) -> Control& { return e.tempoSlider; },
     [](const Edit& e) { return e.tempoSlider.value(); }},
};

class WheelTest : public ::testing::TestWithParam<WheelCase> {
 protected:
  void SetUp() override {
    engine = AudioEngine::offline(48000);
    edit = std::make_unique<Edit>(platform, *engine, 15.0, 15.0);
    edit->shell.startUp();
    // Room to move: the device chooser lists two devices more than the offline engine has.
    edit->deviceChooser.addItem("First output");
    edit->deviceChooser.addItem("Second output");
    edit->deviceChooser.setListIndex(0);
    window = std::make_unique<MainWindow>(*edit, platform);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    window.reset();
    edit.reset();
  }

  // One notch of the wheel (down: toward the next entry, the lower value) over the widget's
  // middle, as the desktop delivers it.
  static void wheelDown(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
  }

  std::unique_ptr<AudioEngine> engine;
  QtPlatform platform;
  std::unique_ptr<Edit> edit;
  std::unique_ptr<MainWindow> window;
};

TEST_P(WheelTest, ActsOnlyOnTheControlThatHasTheFocus) {
  const WheelCase& c = GetParam();
  QWidget* w = window->widgetOf(c.control(*edit));
  ASSERT_NE(w, nullptr);
  QWidget* grid = window->widgetOf(edit->gridRow[0]);
  grid->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), grid);
  const int before = c.value(*edit);

  wheelDown(w);
  EXPECT_EQ(c.value(*edit), before) << "the wheel passed over a control without the focus";
  EXPECT_EQ(QApplication::focusWidget(), grid) << "the wheel takes no focus";

  // A click chooses the control (the focus a wheel needs), and then the wheel acts on it.
  EXPECT_EQ(w->focusPolicy() & Qt::ClickFocus, Qt::ClickFocus);
  w->setFocus();
  ASSERT_TRUE(w->hasFocus());
  wheelDown(w);
  EXPECT_NE(c.value(*edit), before) << "the focused control takes the wheel";
}

INSTANTIATE_TEST_SUITE_P(Controls, WheelTest, ::testing::ValuesIn(kWheelCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace ry
