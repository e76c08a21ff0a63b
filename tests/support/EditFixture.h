// A started window over the offline audio engine and a scripted desktop, with a fake clock for
// the step timer.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/window/Edit.h"
#include "sound/AudioEngine.h"
#include "sound/Voice.h"
#include "support/FakePlatform.h"

namespace ry::test {

class EditFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = AudioEngine::offline(48000);
    edit = std::make_unique<Edit>(platform, *engine);
    edit->shell.startUp();
  }

  // Lets n milliseconds pass: the timer delivers a tick for each while it is enabled.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      now += std::chrono::milliseconds(1);
      if (edit->stepTimer.enabled()) edit->stepTimer.onTick(now);
    }
  }

  // Ticks channel c's box and sets the given steps.
  void channelWithSteps(int c, std::initializer_list<int> steps) {
    edit->channelSwitch[c].setValue(1);
    for (int s : steps) edit->grid.toggleStep(c, static_cast<std::int16_t>(150 * s + 75), s);
  }

  FakePlatform platform;
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<Edit> edit;
  HiResTimer::TimePoint now{};
};

}  // namespace ry::test
