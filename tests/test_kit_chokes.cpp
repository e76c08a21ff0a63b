// Chokes, note ends and polyphony of a user kit, heard in the mixer: what a hit cuts in the other
// lanes (channels, the lane a recall's replaced voice plays on, pads), on the hit's own frame and
// with a short fade; and a kit without any of them mixes exactly as it always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/KitLoader.h"
#include "sound/FrameTimeline.h"
#include "sound/KitSet.h"
#include "sound/Mixer.h"
#include "sound/SampleData.h"

namespace ry::test {
namespace {

constexpr int kRate = 48000;
constexpr int kFade = kRate * 3 / 1000;  // the mixer's fade-out: 3 ms
constexpr std::int64_t kTenMs = kRate / 100;
constexpr std::int64_t kFrames = 24000;
constexpr std::int64_t kClosedAt = 4837;  // the closed hat's onset, inside a render's buffer
constexpr std::uint64_t kOneToOne = std::uint64_t{1} << 32;
constexpr int kOpenPlace = 7;
constexpr int kClosedPlace = 8;

// Decaying noise, the same for the same seed.
std::vector<float> noise(std::size_t frames, std::uint32_t seed, double decayPerSecond) {
  std::vector<float> out(frames);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < frames; ++i) {
    x = x * 1664525u + 1013904223u;
    const double white = static_cast<double>(x >> 8) / (1u << 24) * 2.0 - 1.0;
    out[i] = static_cast<float>(0.5 * white * std::exp(-decayPerSecond * i / kRate));
  }
  return out;
}

std::shared_ptr<const SampleData> soundOf(const std::vector<float>& left,
                                          const std::vector<float>& right = {}) {
  auto s = std::make_shared<SampleData>();
  s->frames = left.size();
  s->padded.assign(left.size() + 4, 0.0f);
  std::copy(left.begin(), left.end(), s->padded.begin() + 1);
  if (!right.empty()) {
    s->paddedRight.assign(left.size() + 4, 0.0f);
    std::copy(right.begin(), right.end(), s->paddedRight.begin() + 1);
  }
  return s;
}

struct Cut {
  int group = 0;
  std::vector<int> chokedBy;
  bool stopNote = false;
  int polyphony = 0;
};

Cut group(int g, std::vector<int> cutBy = {}) {
  Cut c;
  c.group = g;
  c.chokedBy = std::move(cutBy);
  return c;
}
Cut offBy(std::vector<int> groups) {
  return group(0, std::move(groups));
}
Cut stopNote() {
  Cut c;
  c.stopNote = true;
  return c;
}
Cut polyphony(int n) {
  Cut c;
  c.polyphony = n;
  return c;
}

KitSound instrument(const char* name, std::shared_ptr<const SampleData> samples, const Cut& cut) {
  KitSound s;
  s.name = name;
  s.source = name;
  s.samples = std::move(samples);
  s.rate = kBuiltInRate;
  s.chokeGroup = cut.group;
  s.chokedBy = cut.chokedBy;
  s.stopNote = cut.stopNote;
  s.polyphony = cut.polyphony;
  return s;
}

// A kit of a stereo open hi-hat (0.4 s) and a mono closed one (60 ms), the rest silent.
std::shared_ptr<KitSet> hatKit(const Cut& open, const Cut& closed) {
  auto kit = std::make_shared<KitSet>();
  for (KitSound& s : kit->sounds) s.samples = silentSound();
  kit->sounds[kOpenPlace] =
      instrument("Open Hat", soundOf(noise(19200, 1, 3), noise(19200, 2, 3)), open);
  kit->sounds[kClosedPlace] = instrument("Closed Hat", soundOf(noise(2880, 3, 40)), closed);
  return kit;
}

// A mixer playing a kit, driven as the step player drives it, rendered to the end with each
// channel's own output kept.
class KitMixer {
 public:
  explicit KitMixer(std::shared_ptr<const KitSet> kit) {
    mixer_.keepFullRange(true);
    mixer_.setKit(std::move(kit));
    mixer_.applyWaitingCommands(timeline_);
    for (int c = 0; c < kChannels; ++c) {
      block_[static_cast<std::size_t>(c)].resize(2 * 256);
      outputs_[static_cast<std::size_t>(c)] = block_[static_cast<std::size_t>(c)].data();
    }
    mixer_.setChannelOutputs(outputs_.data());
  }
  Mixer& mixer() { return mixer_; }
  void voice(int c, int place, std::uint64_t step = kOneToOne) {
    mixer_.channelLanes().newVoice(c, place);
    mixer_.channelLanes().setVoice(c, {1.0f, 1.0f}, step);
  }
  // A full-velocity hit: a user kit's sound plays at its own level.
  void hit(int c, std::int64_t frame) {
    LaneHit full;
    full.velocity = 127;
    mixer_.channelLanes().playAt(c, frame, full);
  }
  // Renders up to `frame` (a multiple of 256).
  void renderTo(std::int64_t frame) {
    while (rendered_ < frame) {
      std::array<float, 2 * 256> out{};
      mixer_.render(out.data(), 256, timeline_);
      master_.insert(master_.end(), out.begin(), out.end());
      for (int c = 0; c < kChannels; ++c) {
        const auto& b = block_[static_cast<std::size_t>(c)];
        channels_[static_cast<std::size_t>(c)].insert(channels_[static_cast<std::size_t>(c)].end(),
                                                      b.begin(), b.end());
      }
      rendered_ += 256;
    }
  }
  // Channel c's interleaved stereo output.
  const std::vector<float>& channel(int c) {
    renderTo(kFrames);
    return channels_[static_cast<std::size_t>(c)];
  }
  const std::vector<float>& master() {
    renderTo(kFrames);
    return master_;
  }

 private:
  Mixer mixer_{kRate};
  FixedRateTimeline timeline_{kRate, AudioClock::time_point{}};
  std::array<std::vector<float>, kChannels> block_;
  std::array<float*, kChannels> outputs_{};
  std::array<std::vector<float>, kChannels> channels_;
  std::vector<float> master_;
  std::int64_t rendered_ = 0;
};

// The loudest sample of interleaved stereo from `from` on (frames), both sides.
float peakFrom(const std::vector<float>& stereo, std::int64_t from) {
  float peak = 0.0f;
  for (std::size_t i = 2 * static_cast<std::size_t>(from); i < stereo.size(); ++i)
    peak = std::max(peak, std::fabs(stereo[i]));
  return peak;
}

double energy(const std::vector<float>& stereo, std::int64_t from, std::int64_t to) {
  double e = 0;
  for (auto i = 2 * from; i < 2 * to; ++i)
    e += static_cast<double>(stereo[static_cast<std::size_t>(i)]) *
         stereo[static_cast<std::size_t>(i)];
  return e;
}

std::vector<float> difference(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return d;
}

double decibels(float level, float reference) {
  return 20.0 * std::log10(std::max(level, 1e-30f) / reference);
}

// What a sound cut at `at` sounds like against the same sound left alone: exactly the same before,
// faded (never louder, most of it still there in the first millisecond: no click) and then below
// -60 dB of its peak within 10 ms, at once silent after the fade.
void expectCutAt(const std::vector<float>& cut, const std::vector<float>& alone, std::int64_t at) {
  ASSERT_EQ(cut.size(), alone.size());
  EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 2 * at, alone.begin())) << "before the cut";
  for (std::int64_t i = 2 * at; i < 2 * (at + kFade); ++i) {
    const auto k = static_cast<std::size_t>(i);
    ASSERT_LE(std::fabs(cut[k]), std::fabs(alone[k]) * 1.0001f + 1e-7f) << "frame " << i / 2;
  }
  EXPECT_GT(energy(cut, at, at + kRate / 1000), 0.6 * energy(alone, at, at + kRate / 1000))
      << "a fade, not a stop";
  EXPECT_LT(decibels(peakFrom(cut, at + kTenMs), peakFrom(alone, 0)), -60.0);
  EXPECT_EQ(peakFrom(cut, at + kFade), 0.0f);
}

// ---- Between instruments: groups and off_by ----

TEST(KitChokes, AHitCutsTheInstrumentsItsGroupAndOffByNameAndNoOther) {
  struct Case {
    const char* what;
    Cut open, closed;
    bool openCut;
  };
  const std::vector<Case> cases{
      {"no groups: the open hat rings on", {}, {}, false},
      {"one group", group(1), group(1), true},
      {"two groups", group(1), group(2), false},
      {"the open hat is cut off by the closed hat's group", offBy({2}), group(2), true},
      {"the open hat is cut off by another group", offBy({3}), group(2), false},
      {"only the closed hat is in a group", {}, group(1), false},
      {"only the open hat is in a group", group(1), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto kit = hatKit(c.open, c.closed);
    KitMixer both(kit), openAlone(kit), closedAlone(kit);
    for (KitMixer* m : {&both, &openAlone, &closedAlone}) {
      m->voice(0, kOpenPlace);
      m->voice(1, kClosedPlace);
    }
    both.hit(0, 0);
    both.hit(1, kClosedAt);
    openAlone.hit(0, 0);
    closedAlone.hit(1, kClosedAt);
    EXPECT_EQ(both.channel(1), closedAlone.channel(1)) << "the closed hat is never touched";
    if (c.openCut) {
      expectCutAt(both.channel(0), openAlone.channel(0), kClosedAt);
    } else {
      EXPECT_EQ(both.channel(0), openAlone.channel(0)) << "exactly as without the closed hat";
    }
  }
}

// The lane a recall's replaced voice plays on, and a pad's voice playing the kit's sound, are cut
// as a channel's own lane is; a pad's hit cuts a channel's sound too.
TEST(KitChokes, ReplacedVoicesAndPadsAreCutAndPadsCut) {
  const auto kit = hatKit(group(1), group(1));
  {
    SCOPED_TRACE("a channel's replaced voice");
    KitMixer replaced(kit), openAlone(kit), closedAlone(kit);
    replaced.voice(0, kOpenPlace);
    openAlone.voice(0, kOpenPlace);
    replaced.hit(0, 0);
    openAlone.hit(0, 0);
    replaced.renderTo(10 * 256);
    replaced.voice(0, kClosedPlace);  // a new voice while the open hat rings
    replaced.hit(0, kClosedAt);
    closedAlone.voice(0, kClosedPlace);
    closedAlone.hit(0, kClosedAt);
    // The channel's output holds both lanes: the open hat alone before, the closed hat alone
    // once the fade is over.
    const auto& out = replaced.channel(0);
    const auto openPart = difference(out, closedAlone.channel(0));
    expectCutAt(openPart, openAlone.channel(0), kClosedAt);
    EXPECT_TRUE(std::equal(out.begin() + 2 * (kClosedAt + kFade), out.end(),
                           closedAlone.channel(0).begin() + 2 * (kClosedAt + kFade)));
  }
  {
    SCOPED_TRACE("a pad playing the open hat");
    KitMixer withPad(kit), padAlone(kit);
    for (KitMixer* m : {&withPad, &padAlone}) {
      const int slot = m->mixer().attach(kit->sounds[kOpenPlace].samples, {1, 1}, kOneToOne);
      ASSERT_GE(slot, 0);
      m->mixer().play(slot, std::nullopt);
    }
    withPad.voice(1, kClosedPlace);
    withPad.hit(1, kClosedAt);
    // The master holds the pad and the channels; without the closed hat's channel, the pad.
    const auto pad = difference(withPad.master(), withPad.channel(1));
    const auto& alone = padAlone.master();
    EXPECT_LT(decibels(peakFrom(pad, kClosedAt + kTenMs), peakFrom(alone, 0)), -60.0);
    EXPECT_GT(energy(pad, 0, kClosedAt), 0.99 * energy(alone, 0, kClosedAt));
  }
  {
    SCOPED_TRACE("a pad playing the closed hat");
    KitMixer withPad(kit), openAlone(kit);
    for (KitMixer* m : {&withPad, &openAlone}) {
      m->voice(0, kOpenPlace);
      m->hit(0, 0);
    }
    const int slot = withPad.mixer().attach(kit->sounds[kClosedPlace].samples, {1, 1}, kOneToOne);
    const std::int64_t padAt = 19 * 256;
    withPad.renderTo(padAt);
    withPad.mixer().play(slot, std::nullopt);  // sounds on the next render's first frame
    expectCutAt(withPad.channel(0), openAlone.channel(0), padAt);
  }
}

// ---- The same instrument: note ends, polyphony, a group naming itself in off_by ----

// A step has no length: with "stop note" (or a polyphony of one, or off_by its own group) the
// instrument's sound ends at its next hit, on the same channel or another; without, a channel
// still sounding ignores the hit as it always did and two channels ring together.
TEST(KitChokes, AnInstrumentsNextHitEndsItsSoundOnlyWhenItsNoteEndsThere) {
  struct Case {
    const char* what;
    Cut cut;
    bool ends;
  };
  const std::vector<Case> cases{
      {"plain", {}, false},
      {"stop note", stopNote(), true},
      {"polyphony 1", polyphony(1), true},
      {"polyphony 2", polyphony(2), false},
      {"in a group: it cuts the others, not itself", group(1), false},
      {"off_by its own group", group(1, {1}), true},
  };
  const std::int64_t second = kClosedAt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto kit = hatKit(c.cut, {});
    {
      SCOPED_TRACE("on another channel");
      KitMixer two(kit), first(kit);
      for (KitMixer* m : {&two, &first}) {
        m->voice(0, kOpenPlace);
        m->voice(1, kOpenPlace);
        m->hit(0, 0);
      }
      two.hit(1, second);
      if (c.ends) {
        expectCutAt(two.channel(0), first.channel(0), second);
      } else {
        EXPECT_EQ(two.channel(0), first.channel(0));
      }
    }
    {
      SCOPED_TRACE("on the same channel");
      KitMixer again(kit), once(kit);
      for (KitMixer* m : {&again, &once}) {
        m->voice(0, kOpenPlace);
        m->hit(0, 0);
      }
      again.hit(0, second);
      const auto& out = again.channel(0);
      const auto& single = once.channel(0);
      if (!c.ends) {
        EXPECT_EQ(out, single) << "the hit is ignored while the sound rings";
        continue;
      }
      // The old sound fades over the first 3 ms of the new one; then the new one alone, from its
      // beginning.
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * second, single.begin()));
      EXPECT_TRUE(
          std::equal(out.begin() + 2 * (second + kFade), out.end(), single.begin() + 2 * kFade));
    }
  }
}

TEST(KitChokes, BeyondItsPolyphonyAnInstrumentsOldestSoundGivesWay) {
  const auto kit = hatKit(polyphony(2), {});
  KitMixer three(kit), alone0(kit), alone1(kit), alone2(kit);
  for (KitMixer* m : {&three, &alone0, &alone1, &alone2})
    for (int c = 0; c < 3; ++c) m->voice(c, kOpenPlace);
  const std::int64_t at[] = {0, 1000, 2100};
  for (int c = 0; c < 3; ++c) three.hit(c, at[c]);
  alone0.hit(0, at[0]);
  alone1.hit(1, at[1]);
  alone2.hit(2, at[2]);
  expectCutAt(three.channel(0), alone0.channel(0), at[2]);
  EXPECT_EQ(three.channel(1), alone1.channel(1));
  EXPECT_EQ(three.channel(2), alone2.channel(2));
}

// ---- A kit of the Debian package ----

// VariBreaks puts its closed, pedal and open hi-hats in one mute group.
TEST(KitChokes, TheClosedHiHatOfAHydrogenKitCutsItsOpenHiHat) {
  const KitLoadResult r = loadKit("/usr/share/hydrogen/data/drumkits/VariBreaks", kRate);
  ASSERT_TRUE(r.kit) << r.error;
  int open = -1, closed = -1;
  for (int k = 0; k < kKitPlaces; ++k) {
    const std::string& name = r.kit->sounds[static_cast<std::size_t>(k)].name;
    if (name == "VariBreaks Hat 1 Op") open = k;
    if (name == "VariBreaks Hat 1 Cl") closed = k;
  }
  ASSERT_GE(open, 0);
  ASSERT_GE(closed, 0);
  EXPECT_GT(r.kit->sounds[static_cast<std::size_t>(open)].chokeGroup, 0);
  EXPECT_EQ(r.kit->sounds[static_cast<std::size_t>(open)].chokeGroup,
            r.kit->sounds[static_cast<std::size_t>(closed)].chokeGroup);
  const std::uint64_t ownPitch = Mixer::stepAt(kBuiltInRate, kRate);
  KitMixer both(r.kit), openAlone(r.kit);
  for (KitMixer* m : {&both, &openAlone}) {
    m->voice(0, open, ownPitch);
    m->voice(1, closed, ownPitch);
    m->hit(0, 0);
  }
  both.hit(1, kClosedAt);
  ASSERT_GT(energy(openAlone.channel(0), kClosedAt, kClosedAt + kTenMs), 0.0)
      << "the open hat still rings when the closed one comes";
  expectCutAt(both.channel(0), openAlone.channel(0), kClosedAt);
}

}  // namespace
}  // namespace ry::test
