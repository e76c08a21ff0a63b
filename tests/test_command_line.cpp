// The command line: which action the arguments ask for, the render options with their defaults,
// and the usage faults that must exit 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace ry {
namespace {

using Action = CommandLine::Action;

// A valid render command, with the song flag, MIDI flag, format, rate and loop count it should
// parse to.
struct RenderCase {
  std::vector<std::string> args;
  bool song, midi;
  SampleFormat format;
  int rate, loops;
};

// Defaults are rate 44100 and one loop. The output's extension picks WAV, FLAC or MIDI, and an
// .sng input makes a song source. Extensions match in any case, options may come before the input,
// and --name=value acts like --name value.
TEST(CommandLineRender, OptionsAndDefaults) {
  const RenderCase cases[] = {
      {{"render", "beat.drm", "-o", "beat.wav"}, false, false, SampleFormat::kWav16, 44100, 1},
      {{"render", "beat.drm", "-o", "beat.flac"}, false, false, SampleFormat::kFlac16, 44100, 1},
      {{"render", "beat.drm", "-o", "beat.mid"}, false, true, SampleFormat::kWav16, 44100, 1},
      {{"render", "-o", "x.WAV", "--format", "float", "--rate", "96000", "--loops", "4",
        "Beat.DRM"},
       false,
       false,
       SampleFormat::kWavFloat,
       96000,
       4},
      {{"render", "song.sng", "--output=song.flac", "--format=flac24", "--rate=48000"},
       true,
       false,
       SampleFormat::kFlac24,
       48000,
       1},
  };
  for (const auto& c : cases) {
    const CommandLine cl = parseCommandLine(c.args);
    // The assertion stops the case if the action is wrong, printing the parser's error text.
    ASSERT_EQ(cl.action, Action::kRender) << c.args[1] << ": " << cl.error;
    EXPECT_EQ(cl.render.song, c.song) << c.args[1];
    EXPECT_EQ(cl.render.choices.source, c.song ? ExportSource::kSong : ExportSource::kPattern);
    EXPECT_EQ(cl.render.midi, c.midi) << c.args[1];
    // The format is only compared for audio outputs. The .mid case lists kWav16, but that value is
    // never checked.
    if (!c.midi) {
      EXPECT_EQ(cl.render.choices.format, c.format) << c.args[1];
    }
    EXPECT_EQ(cl.render.choices.rate, c.rate) << c.args[1];
    EXPECT_EQ(cl.render.choices.loops, c.loops) << c.args[1];
  }
}

// Each faulty command must give kUsageError with an error containing the fragment. For example,
// rate 22050 is refused with a message naming 44100, and flac24 into a .wav reports that it does
// not fit.
TEST(CommandLineRender, UsageFaultsSayWhat) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"render"}, "input"},
      {{"render", "beat.drm"}, "-o"},
      {{"render", "beat.drm", "-o"}, "needs a value"},
      {{"render", "beat.mp3", "-o", "beat.wav"}, ".drm"},
      {{"render", "beat.drm", "-o", "beat.ogg"}, ".wav, .flac or .mid"},
      {{"render", "beat.drm", "-o", "beat.wav", "--rate", "22050"}, "44100"},
      {{"render", "beat.drm", "-o", "beat.wav", "--format", "mp3"}, "wav16"},
      {{"render", "beat.drm", "-o", "beat.wav", "--format", "flac24"}, "does not fit"},
      {{"render", "beat.drm", "-o", "beat.wav", "--loops", "0"}, "1 to 999"},
      {{"render", "beat.drm", "-o", "beat.wav", "--loops", "2x"}, "1 to 999"},
      {{"render", "song.sng", "-o", "song.wav", "--loops", "2"}, "a song plays once"},
      {{"render", "beat.drm", "-o", "beat.mid", "--format", "wav24"}, "not MIDI"},
      {{"render", "a.drm", "b.drm", "-o", "x.wav"}, "one input"},
      {{"render", "beat.drm", "-o", "x.wav", "-q"}, "unknown option -q"},
      {{"--fullscreen"}, "unknown option --fullscreen"},
      {{"a.drm", "b.sng"}, "one file"},
  };
  for (const auto& c : cases) {
    const CommandLine cl = parseCommandLine(c.args);
    // args.back() labels a failure with the case's last argument.
    EXPECT_EQ(cl.action, Action::kUsageError) << c.args.back();
    EXPECT_NE(cl.error.find(c.says), std::string::npos) << c.args.back() << ": " << cl.error;
  }
}

TEST(CommandLineWindow, HelpVersionAndTheFileToOpen) {
  const struct {
    std::vector<std::string> args;
    Action action;
    std::string file;
    bool song;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, Action::kWindow, "", false, {}},
      {{"--help"}, Action::kHelp, "", false, {}},
      {{"-h"}, Action::kHelp, "", false, {}},
      {{"beat.drm", "--version"}, Action::kVersion, "", false, {}},
      {{"beat.drm"}, Action::kWindow, "beat.drm", false, {}},
      {{"My Song.SNG"}, Action::kWindow, "My Song.SNG", true, {}},
      {{"-platform", "offscreen", "beat.drm"},
       Action::kWindow,
       "beat.drm",
       false,
       {"-platform", "offscreen"}},
  };
  for (const auto& c : cases) {
    const CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.action, c.action) << cl.error;
    EXPECT_EQ(cl.openFile, c.file);
    EXPECT_EQ(cl.openSong, c.song) << c.file;
    EXPECT_EQ(cl.rest, c.rest);
  }
}

// The help text must name every listed option, each format and the exit status section.
TEST(CommandLineText, HelpNamesEveryOptionAndTheExitCodes) {
  const std::string help = helpText();
  for (const char* word :
       {"usage: rytmora", "render IN", "--rate", "--format", "--loops", "--normalise", "--help",
        "--version", "wav16", "wav24", "float", "flac16", "flac24", "RF64", "Exit status"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  // rfind from position 0 only checks that the version text starts with "rytmora ".
  EXPECT_EQ(versionText().rfind("rytmora ", 0), 0u);
}

}  // namespace
}  // namespace ry
