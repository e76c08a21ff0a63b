// The offer to recover the last session in the real window: a bar inside the window, not a
// dialog, so nothing waits for it and the window takes keys and clicks as always; its button
// recovers and the bar goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/session/EditorSnapshot.h"
#include "app/window/Edit.h"
#include "files/AtomicFile.h"
#include "files/RecoveryFile.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"

namespace ry {
namespace {

class RecoveryOfferBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(state.isValid());
    const char* old = std::getenv("XDG_STATE_HOME");
    oldState = old ? old : "";
    setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    engine = AudioEngine::offline(48000);
  }
  void TearDown() override {
    window.reset();
    edit.reset();
    setenv("XDG_STATE_HOME", oldState.c_str(), 1);
  }

  // A run that set a step and was killed after its copy was written.
  void killedRunWithWork() {
    Edit first(platform, *engine, 15.0, 15.0);
    first.shell.startUp();
    first.channelSwitch[2].userClick();
    first.grid.toggleStep(2, 150 * 6 + 75, 6);
    std::string why;
    ASSERT_TRUE(writeFileAtomically(first.recovery.currentPath(),
                                    encodeRecoveryFile(takeSnapshot(first)), &why))
        << why;
  }

  void startWindow() {
    edit = std::make_unique<Edit>(platform, *engine, 15.0, 15.0);
    edit->shell.startUp();
    window = std::make_unique<MainWindow>(*edit, platform);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QTemporaryDir state;
  std::string oldState;
  std::unique_ptr<AudioEngine> engine;
  QtPlatform platform;
  std::unique_ptr<Edit> edit;
  std::unique_ptr<MainWindow> window;
};

TEST_F(RecoveryOfferBarTest, ShowsInsideTheWindowAndItsButtonRecovers) {
  killedRunWithWork();
  startWindow();
  auto* button = qobject_cast<QPushButton*>(window->widgetOf(edit->recoveryOfferButton));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->window(), window.get()) << "a bar of the window, not a window of its own";
  EXPECT_TRUE(window->widgetOf(edit->recoveryOfferLabel)->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(edit->channels[2].stepOn[6], 0) << "the start is the same";

  // The window goes on taking clicks while the offer shows.
  QTest::mouseClick(window->widgetOf(edit->channelSwitch[5]), Qt::LeftButton);
  EXPECT_EQ(edit->channelSwitch[5].value(), 1);

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(edit->channels[2].stepOn[6], 1);
  EXPECT_FALSE(button->isVisible());
  EXPECT_FALSE(window->widgetOf(edit->recoveryOfferLabel)->isVisible());
}

TEST_F(RecoveryOfferBarTest, AFirstStartShowsNoOffer) {
  startWindow();
  EXPECT_FALSE(window->widgetOf(edit->recoveryOfferButton)->isVisible());
  EXPECT_FALSE(window->widgetOf(edit->recoveryOfferLabel)->isVisible());
}

}  // namespace
}  // namespace ry
