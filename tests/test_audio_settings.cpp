// The sound settings from the environment: a value the program cannot use gets one line naming it
// and what is used instead; valid values and unset ones get none.
#include <gtest/gtest.h>

#include <string>

#include "sound/AudioSettings.h"

namespace ry::test {
namespace {

TEST(AudioSettings, EachUnusableValueIsNamedWithWhatIsUsedInstead) {
  const struct {
    const char* audio;
    const char* queueMs;
    const char* sdlDriver;
    const char* said;  // a part of the one line expected; nullptr: no line
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr},
      {"pulse", "40", nullptr, nullptr},
      {"sdl", "5", "dummy", nullptr},
      {"jack", nullptr, nullptr, nullptr},
      {nullptr, "500", nullptr, nullptr},
      {nullptr, "0", nullptr, "RYTMORA_AUDIO_QUEUE_MS=\"0\""},
      {nullptr, "-1", nullptr, "RYTMORA_AUDIO_QUEUE_MS=\"-1\""},
      {nullptr, "abc", nullptr, "RYTMORA_AUDIO_QUEUE_MS=\"abc\""},
      {nullptr, "501", nullptr, "RYTMORA_AUDIO_QUEUE_MS=\"501\""},
      {nullptr, "", nullptr, "RYTMORA_AUDIO_QUEUE_MS=\"\""},
      {nullptr, "40ms", nullptr, "using the queue that adapts"},
      {"alsa", nullptr, nullptr,
       "RYTMORA_AUDIO=\"alsa\" is none of pulse, sdl or jack; using the sound "
       "server's stream instead"},
      {"PULSE", nullptr, "dummy", "using SDL (SDL_AUDIODRIVER is set) instead"},
  };
  for (const auto& c : cases) {
    const auto lines = audioSettingWarnings(c.audio, c.queueMs, c.sdlDriver);
    const std::string what =
        std::string(c.audio ? c.audio : "(unset)") + " / " + (c.queueMs ? c.queueMs : "(unset)");
    if (c.said == nullptr) {
      EXPECT_TRUE(lines.empty()) << what << ": " << (lines.empty() ? "" : lines[0]);
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << what;
    EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].rfind("rytmora: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find('\n'), std::string::npos) << "one line";
  }
  EXPECT_EQ(audioSettingWarnings("x", "0", nullptr).size(), 2u) << "both named";
}

}  // namespace
}  // namespace ry::test
