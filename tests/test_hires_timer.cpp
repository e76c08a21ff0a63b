// The step timer against a fake monotonic clock: catch-up, ideal times, backlog, re-entrancy.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/window/HiResTimer.h"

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

// A driver that sleeps until the next tick with work, as the window's does: every tick still comes,
// in order with its ideal time, and each step's tick comes when it falls due, with one wake-up a
// step; a faster tempo set while the driver sleeps brings the next step forward.
TEST_F(TimerTest, ADriverThatSleepsUntilTheNextStepMissesNoTickAndNoStepIsLate) {
  int stepTicks = 150;
  int tickCount = 0;
  std::vector<HiResTimer::TimePoint> stepsDeliveredAt;
  timer.onTick = [&](HiResTimer::TimePoint t) {
    ticks.push_back(t);
    if (++tickCount >= stepTicks) {
      tickCount = 0;
      stepsDeliveredAt.push_back(now);
      EXPECT_EQ(now, t) << "a step tick came late";
    }
  };
  timer.countingTicksAhead = [&] { return std::int64_t{stepTicks - tickCount - 1}; };
  timer.setEnabled(true);
  const HiResTimer::TimePoint start = now;
  int wakeUps = 0;
  while (now - start < 3s) {
    now += timer.untilNextWork();
    timer.poll();
    ++wakeUps;
    if (stepsDeliveredAt.size() == 10 && stepTicks == 150) {
      // Halfway to the next step the tempo doubles: the step falls due 75 ticks from its start.
      now += 30ms;
      timer.poll();
      ++wakeUps;
      stepTicks = 75;
      EXPECT_EQ(timer.untilNextWork(), 45ms);
    }
  }
  ASSERT_EQ(static_cast<long>(ticks.size()),
            std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
  for (std::size_t i = 0; i < ticks.size(); ++i)
    ASSERT_EQ(ticks[i], start + std::chrono::milliseconds(i + 1)) << i;
  // 10 steps of 150 ms, then 1500 ms in steps of 75.
  EXPECT_EQ(stepsDeliveredAt.size(), 30u);
  EXPECT_LE(wakeUps, 32);
}

TEST_F(TimerTest, WithoutCountingTicksEveryTickIsWorkAndDueAtOnceWhenLate) {
  timer.setEnabled(true);
  EXPECT_EQ(timer.untilNextWork(), 1ms);
  now += 5ms;
  EXPECT_EQ(timer.untilNextWork(), 0ms);
  timer.countingTicksAhead = [] { return std::int64_t{-3}; };  // a step overdue counts as none
  EXPECT_EQ(timer.untilNextWork(), 0ms);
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

// A window held up for seconds runs every tick it missed, in order; only a backlog of over a
// minute (a suspended machine) is dropped.
TEST_F(TimerTest, ABacklogIsCaughtUpUnlessItIsOverAMinute) {
  struct Case {
    std::chrono::seconds held;
    std::size_t delivered;
  };
  for (const Case c : {Case{5s, 5000}, Case{59s, 59000}, Case{90s, 0}}) {
    ticks.clear();
    timer.setEnabled(false);
    timer.setEnabled(true);
    now += c.held;
    timer.poll();
    EXPECT_LE(ticks.size(), c.delivered + 1) << c.held.count();
    EXPECT_GE(ticks.size(), c.delivered) << c.held.count();
    for (std::size_t i = 1; i < ticks.size(); ++i) ASSERT_EQ(ticks[i] - ticks[i - 1], 1ms);
    const auto after = ticks.size();
    now += 10ms;
    timer.poll();
    EXPECT_EQ(ticks.size() - after, 10u) << c.held.count();
  }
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
