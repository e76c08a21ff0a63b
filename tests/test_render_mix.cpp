// The offline pattern mix: step timing, sounds longer than a step, clipping, and the check
// boxes being read again while the mix runs.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <vector>

#include "export/PatternMix.h"

namespace ry {
namespace {

constexpr std::uint8_t kSilence = 128;

// Kit sounds the tests hand to the mix by index.
class Kit {
 public:
  void add(int index, std::vector<std::uint8_t> sample) { samples_[index] = std::move(sample); }
  KitSampleProvider provider() {
    return [this](int kit) {
      asked_.push_back(kit);
      const auto& sample = samples_.at(kit);
      return std::span<const std::uint8_t>(sample);
    };
  }
  const std::vector<int>& asked() const { return asked_; }

 private:
  std::map<int, std::vector<std::uint8_t>> samples_;
  std::vector<int> asked_;
};

PatternMixChannel channelWith(int kit, std::initializer_list<int> setSteps, bool on = true) {
  PatternMixChannel channel;
  channel.switchedOn = on;
  channel.kit = kit;
  for (int s : setSteps) channel.stepOn[static_cast<std::size_t>(s)] = 1;
  return channel;
}

const ChannelCheck kAllTicked = [](int) { return true; };

std::vector<std::uint8_t> mixAll(PatternMix& mix, const ChannelCheck& isChecked = kAllTicked) {
  for (int b = 0; b < kSteps; ++b) mix.mixStep(b, isChecked);
  return mix.buffer();
}

TEST(PatternMix, BufferHoldsThirtyTwoStepsAtEveryTempo) {
  struct Case {
    int stepTicks;
    std::size_t bytes;
  };
  for (const Case& c : {Case{150, 105600}, Case{250, 176000}, Case{900, 633600}}) {
    Kit kit;
    kit.add(0, {200, 60});
    PatternMixInput input;
    input.stepTicks = c.stepTicks;
    input.channels[3] = channelWith(0, {0, 31});
    PatternMix mix(input, kit.provider());
    ASSERT_TRUE(mix.hasSetStep());
    EXPECT_EQ(mix.stepSamples(), 22 * c.stepTicks);
    EXPECT_EQ(mixAll(mix).size(), c.bytes) << "step ticks " << c.stepTicks;
    EXPECT_TRUE(mix.complete());
  }
}

TEST(PatternMix, SetStepsStartAtMultiplesOfTheStepAndCopySampleBytes) {
  // Every byte value once: 1..255 come out unchanged, 0 is silence.
  std::vector<std::uint8_t> sample(256);
  std::iota(sample.begin(), sample.end(), 0);
  Kit kit;
  kit.add(5, sample);
  PatternMixInput input;
  input.channels[0] = channelWith(5, {0, 3, 4, 31});
  PatternMix mix(input, kit.provider());
  const auto out = mixAll(mix);
  ASSERT_EQ(out.size(), 176000u);

  std::vector<std::uint8_t> expected(176000, kSilence);
  for (std::size_t step : {0u, 3u, 4u, 31u}) {
    for (std::size_t i = 0; i < sample.size(); ++i) {
      expected[step * 5500 + i] = sample[i] == 0 ? kSilence : sample[i];
    }
  }
  EXPECT_EQ(out, expected);
}

TEST(PatternMix, LongSoundIsNotRestartedWhileItStillSounds) {
  // 15364 bytes: longer than the 5500-byte step, ends before step 3 starts at 16500.
  std::vector<std::uint8_t> sample(15364);
  for (std::size_t i = 0; i < sample.size(); ++i)
    sample[i] = static_cast<std::uint8_t>(1 + i % 251);
  Kit kit;
  kit.add(13, sample);
  PatternMixInput input;
  input.channels[2] = channelWith(13, {0, 1, 3, 30});
  PatternMix mix(input, kit.provider());
  const auto out = mixAll(mix);
  ASSERT_EQ(out.size(), 176000u);

  std::vector<std::uint8_t> expected(176000, kSilence);
  const auto place = [&](std::size_t start) {
    for (std::size_t i = 0; i < sample.size() && start + i < expected.size(); ++i) {
      expected[start + i] = sample[i];
    }
  };
  place(0);          // step 1 falls inside this sound and leaves it playing
  place(3 * 5500);   // the first set step after it ended
  place(30 * 5500);  // cut off where the pattern ends
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out[5500], sample[5500]);
  EXPECT_EQ(out[16499], kSilence);
  EXPECT_EQ(out[16500], sample[0]);
}

TEST(PatternMix, SetStepRightWhereTheSoundEndsStartsItAgain) {
  Kit kit;
  kit.add(1, std::vector<std::uint8_t>(11000, 90));  // exactly two steps long
  kit.add(2, std::vector<std::uint8_t>(11001, 90));  // one byte longer
  PatternMixInput input;
  input.channels[0] = channelWith(1, {0, 2});
  input.channels[1] = channelWith(2, {0, 2}, /*on=*/false);
  {
    PatternMix mix(input, kit.provider());
    const auto out = mixAll(mix);
    EXPECT_EQ(out[10999], 90);
    EXPECT_EQ(out[11000 + 10999], 90);  // restarted at step 2
    EXPECT_EQ(out[22000], kSilence);
  }
  input.channels[0].switchedOn = false;
  input.channels[1].switchedOn = true;
  {
    PatternMix mix(input, kit.provider());
    const auto out = mixAll(mix);
    EXPECT_EQ(out[11000], 90);  // still the first sound, so step 2 does not restart it
    EXPECT_EQ(out[11001], kSilence);
  }
}

TEST(PatternMix, ChannelSumSaturatesInsteadOfWrapping) {
  struct Case {
    std::vector<std::uint8_t> bytes;  // one sample byte per channel
    std::uint8_t expected;
  };
  const Case cases[] = {
      {{228, 228}, 255},              // +100 +100
      {{28, 28}, 1},                  // -100 -100
      {{228, 28}, 128},               // cancel out
      {{255, 129}, 255},              // +127 +1
      {{1, 1, 1, 1, 1, 1, 1, 1}, 1},  // eight times -127: never byte 0
      {{0, 0, 200}, 200},             // byte 0 adds nothing
      {{255, 255, 1, 1}, 128},        // clipped once, after the whole sum
  };
  for (const Case& c : cases) {
    Kit kit;
    PatternMixInput input;
    for (std::size_t e = 0; e < c.bytes.size(); ++e) {
      kit.add(static_cast<int>(e), {c.bytes[e]});
      input.channels[e] = channelWith(static_cast<int>(e), {7});
    }
    PatternMix mix(input, kit.provider());
    const auto out = mixAll(mix);
    EXPECT_EQ(out[7 * 5500], c.expected) << "channels " << c.bytes.size();
    EXPECT_EQ(out[7 * 5500 + 1], kSilence);
  }
}

TEST(PatternMix, NothingToRenderWithoutASetStepOnASwitchedOnChannel) {
  struct Case {
    const char* what;
    std::vector<PatternMixChannel> channels;
    bool hasSetStep;
  };
  const Case cases[] = {
      {"no channel", {}, false},
      {"switched on, no set step", {channelWith(0, {})}, false},
      {"set steps, switched off", {channelWith(0, {1, 2}, false)}, false},
      {"one on without steps, one off with steps",
       {channelWith(0, {}), channelWith(0, {4}, false)},
       false},
      {"set step on a channel without sound", {channelWith(-1, {0})}, true},
      {"set step", {channelWith(0, {}), channelWith(0, {31})}, true},
  };
  for (const Case& c : cases) {
    Kit kit;
    kit.add(0, {200});
    PatternMixInput input;
    for (std::size_t e = 0; e < c.channels.size(); ++e) input.channels[e] = c.channels[e];
    PatternMix mix(input, kit.provider());
    EXPECT_EQ(mix.hasSetStep(), c.hasSetStep) << c.what;
  }
}

TEST(PatternMix, ChannelWithoutSoundOrStepsAddsSilence) {
  Kit kit;
  kit.add(0, {140, 150});
  PatternMixInput input;
  input.channels[0] = channelWith(0, {0});
  input.channels[1] = channelWith(-1, {0, 1});
  input.channels[2] = channelWith(0, {});
  PatternMix mix(input, kit.provider());
  const auto out = mixAll(mix);
  EXPECT_EQ(out[0], 140);
  EXPECT_EQ(out[1], 150);
  EXPECT_EQ(std::count(out.begin(), out.end(), kSilence), 176000 - 2);
  // The sound of the channel without one is never asked for, nor that of switched-off ones.
  EXPECT_EQ(kit.asked(), (std::vector<int>{0, 0}));
}

TEST(PatternMix, ChannelUntickedDuringTheMixStopsFromTheNextSample) {
  Kit kit;
  kit.add(0, std::vector<std::uint8_t>(5500, 138));  // +10 over the whole step
  kit.add(1, std::vector<std::uint8_t>(5500, 148));  // +20
  PatternMixInput input;
  input.channels[0] = channelWith(0, {0, 1, 2});
  input.channels[4] = channelWith(1, {0, 1, 2});
  PatternMix mix(input, kit.provider());
  // Channel 4's box is unticked after it was asked 6000 times, that is inside step 1.
  int asked = 0;
  const auto out = mixAll(mix, [&](int channel) { return channel != 4 || ++asked <= 6000; });
  EXPECT_EQ(out[5999], 158);
  EXPECT_EQ(out[6000], 138);
  EXPECT_EQ(out[2 * 5500], 138);
  EXPECT_EQ(out[3 * 5500], kSilence);
}

TEST(PatternMix, ChannelTickedDuringTheMixAddsSilence) {
  Kit kit;
  kit.add(0, std::vector<std::uint8_t>(5500, 138));
  kit.add(1, std::vector<std::uint8_t>(5500, 250));
  PatternMixInput input;
  input.channels[0] = channelWith(0, {0, 1, 2, 3});
  input.channels[6] = channelWith(1, {0, 1, 2, 3}, /*on=*/false);
  PatternMix mix(input, kit.provider());
  int step = 0;
  for (; step < kSteps; ++step) {
    // Ticked from step 2 on; it had no track when the mix was laid out.
    mix.mixStep(step, [&](int channel) { return channel != 6 || step >= 2; });
  }
  const auto& out = mix.buffer();
  for (std::size_t n = 0; n < 4 * 5500; ++n) ASSERT_EQ(out[n], 138) << n;
  EXPECT_EQ(std::count(out.begin(), out.end(), kSilence), 176000 - 4 * 5500);
}

TEST(PatternMix, StepsAreMixedInOrderOnlyOnce) {
  Kit kit;
  kit.add(0, {200});
  PatternMixInput input;
  input.channels[0] = channelWith(0, {0});
  PatternMix mix(input, kit.provider());
  EXPECT_THROW(mix.mixStep(1, kAllTicked), std::logic_error);
  mixAll(mix);
  EXPECT_THROW(mix.mixStep(32, kAllTicked), std::logic_error);
  EXPECT_EQ(mix.buffer().size(), 176000u);
}

}  // namespace
}  // namespace ry
