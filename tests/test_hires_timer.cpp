// The step timer against a fake monotonic clock: catch-up, ideal times, backlog, re-entrancy.
#include <gtest/gtest.h>

#include <vector>

#include "app/HiResTimer.h"

namespace ry {
namespace {

using namespace std::chrono_literals;

class TimerTest : public ::testing::Test {
 protected:
  HiResTimer::TimePoint now{};
  HiResTimer timer{[this] { return now; }};
  std::vector<HiResTimer::TimePoint> ticks;

  void SetUp() override {
    timer.onTick = [this](HiResTimer::TimePoint t) { ticks.push_back(t); };
  }
};

TEST_F(TimerTest, LatePollsDeliverEveryDueTickWithItsIdealTime) {
  timer.setEnabled(true);
  // Polls about 880 times a second, at irregular moments.
  const HiResTimer::TimePoint start = now;
  for (int i = 0; i < 880 * 3; ++i) {
    now += 1136us + std::chrono::microseconds(i % 7 * 10);
    timer.poll();
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
  EXPECT_EQ(static_cast<long>(ticks.size()), elapsed);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    ASSERT_EQ(ticks[i], start + std::chrono::milliseconds(i + 1)) << i;
  }
}

TEST_F(TimerTest, NothingIsDeliveredWhileDisabled) {
  now += 50ms;
  timer.poll();
  EXPECT_TRUE(ticks.empty());
  timer.setEnabled(true);
  timer.setEnabled(false);
  now += 50ms;
  timer.poll();
  EXPECT_TRUE(ticks.empty());
}

TEST_F(TimerTest, ABacklogOverOneSecondIsDropped) {
  timer.setEnabled(true);
  now += 5s;
  timer.poll();
  EXPECT_LE(ticks.size(), 1u);
  const auto after = ticks.size();
  now += 10ms;
  timer.poll();
  EXPECT_EQ(ticks.size() - after, 10u);
}

TEST_F(TimerTest, AHandlerThatLetsEventsRunNeverGetsATickTwiceOrOutOfOrder) {
  timer.onTick = [this](HiResTimer::TimePoint t) {
    ticks.push_back(t);
    if (ticks.size() % 10 == 0) now += 3ms;  // now and then a slow handler
    timer.poll();                            // that lets pending events run
  };
  timer.setEnabled(true);
  for (int i = 0; i < 200; ++i) {
    now += 1ms;
    timer.poll();
  }
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    ASSERT_EQ(ticks[i] - ticks[i - 1], 1ms) << i;
  }
  EXPECT_GT(ticks.size(), 200u);
}

TEST_F(TimerTest, AHandlerThatDisablesTheTimerStopsDeliveryAtOnce) {
  timer.onTick = [this](HiResTimer::TimePoint t) {
    ticks.push_back(t);
    if (ticks.size() == 3) timer.setEnabled(false);
  };
  timer.setEnabled(true);
  now += 10ms;
  timer.poll();
  EXPECT_EQ(ticks.size(), 3u);
}

}  // namespace
}  // namespace ry
