// Values the user can read and type: what each slider's value means (dB, L/R %, Hz and
// semitones, BPM to a tenth), the tempo typed in (the nearest the step clock can hold, said so)
// and the tempo tapped.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/window/KeyMap.h"
#include "app/window/ValueTexts.h"
#include "support/EditFixture.h"

namespace ry::test {
namespace {

TEST(ValueTexts, EachSliderSaysItsValueInTheUnitsAListenerReads) {
  struct Case {
    std::string (*text)(int);
    int value;
    const char* expected;
  };
  const Case cases[] = {
      {volumeText, 0, "0 dB"},
      {volumeText, -1250, "-12.5 dB"},
      {volumeText, -5, "-0.05 dB"},
      {volumeText, -3000, "-30 dB"},
      {panText, 0, "centre"},
      {panText, -4000, "L 40%"},
      {panText, 1250, "R 12.5%"},
      {panText, 10000, "R 100%"},
      {pitchText, 7500, "22500 Hz, +0.35 semitones"},
      {pitchText, 7350, "22050 Hz, 0 semitones"},
      {pitchText, 3675, "11025 Hz, -12 semitones"},
      {pitchText, 100, "300 Hz, -74.4 semitones"},
      {bpmText, 250, "120.0 BPM"},
      {bpmText, 234, "128.2 BPM"},
      {bpmText, 900, "33.3 BPM"},
      {bpmText, 150, "200.0 BPM"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text(c.value), c.expected) << c.value;
}

TEST(ValueTexts, TheNearestTempoTheStepClockCanHold) {
  struct Case {
    double bpm;
    int stepTicks;
  };
  const Case cases[] = {
      {120, 250},  {128, 234},  // 234 ms: 128.21 BPM; 235 ms: 127.66
      {33.3, 900}, {10, 900},   {200, 150},
      {250, 150},  {97.5, 308},  // 307 ms: 97.72 BPM, 308 ms: 97.40
  };
  for (const Case& c : cases) EXPECT_EQ(stepTicksNearestTo(c.bpm), c.stepTicks) << c.bpm;
}

TEST(ValueTexts, TypedNumbersTakeAPointOrAComma) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {{"128", true, 128}, {" 97.5 ", true, 97.5}, {"97,5", true, 97.5},
                        {"-6", true, -6},   {"+3.5", true, 3.5},    {"", false, 0},
                        {"fast", false, 0}, {"1e2", false, 0},      {"12.5.1", false, 0},
                        {"0x20", false, 0}, {".", false, 0},        {"inf", false, 0}};
  for (const Case& c : cases) {
    double value = -999;
    EXPECT_EQ(parseDecimal(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

class Tempo : public EditFixture {};

TEST_F(Tempo, SlidersShowWhatTheirValueMeansAsTheyMove) {
  EXPECT_EQ(edit->volumeSlider[2].shownToolTip(), "Volume of channel 3: 0 dB");
  edit->volumeSlider[2].userDrag(-600);
  EXPECT_EQ(edit->volumeSlider[2].shownToolTip(), "Volume of channel 3: -6 dB");
  edit->panSlider[0].userDrag(-2500);
  EXPECT_EQ(edit->panSlider[0].shownToolTip(), "Pan of channel 1, left to right: L 25%");
  edit->tempoSlider.userDrag(500 - 234);
  EXPECT_EQ(edit->tempoSlider.shownToolTip(), "Tempo, 33 to 200 BPM: 128.2 BPM (234 ms a step)");
  // The display shows whole BPM, as it always has; its tooltip the exact tempo.
  EXPECT_EQ(edit->bpmDisplay.caption(), " 128");
  EXPECT_NE(edit->bpmDisplay.toolTip().find("128.2 BPM"), std::string::npos)
      << edit->bpmDisplay.toolTip();
}

TEST_F(Tempo, TypedTempoBecomesTheNearestTheClockHoldsWithoutASecondBoxAsOneUndoStep) {
  struct Case {
    const char* what;
    void (*ask)(Edit&);
    const char* typed;
    int stepTicks;
  };
  const Case cases[] = {
      {"menu, exact", [](Edit& e) { e.tempoItem.userClick(); }, "100", 300},
      {"menu, between two lengths", [](Edit& e) { e.tempoItem.userClick(); }, "128", 234},
      {"double click on the figure", [](Edit& e) { e.bpmDisplay.userDblClick(); }, "97,5", 308},
      {"beyond the fastest", [](Edit& e) { e.tempoItem.userClick(); }, "300", 150},
  };
  for (const Case& c : cases) {
    platform.messages.clear();
    platform.textAnswers = {std::string(c.typed)};
    const std::size_t steps = edit->history.undoCount();
    const int before = edit->tempoSlider.value();
    c.ask(*edit);
    ASSERT_FALSE(platform.textQuestions.empty()) << c.what;
    EXPECT_EQ(edit->stepTicks, c.stepTicks) << c.what;
    EXPECT_EQ(edit->tempoSlider.value(), 500 - c.stepTicks) << c.what;
    EXPECT_EQ(edit->history.undoCount(), steps + 1) << c.what;
    // The nearest tempo is taken without a second box; the undo step names what was taken.
    EXPECT_TRUE(platform.messages.empty()) << c.what;
    EXPECT_NE(edit->undoItem.caption().find(std::to_string(c.stepTicks) + " ms"), std::string::npos)
        << edit->undoItem.caption();
    EXPECT_NE(edit->undoItem.caption().find(bpmText(c.stepTicks)), std::string::npos) << c.what;
    edit->undoItem.userClick();
    EXPECT_EQ(edit->tempoSlider.value(), before) << c.what;
    edit->redoItem.userClick();
  }
  // The question offers the tempo as it stands, to a tenth: 100 BPM before the second case.
  ASSERT_GE(platform.textQuestions.size(), 2u);
  EXPECT_EQ(platform.textQuestions[1].initial, "100.0");
}

TEST_F(Tempo, CancelledOrUnreadableAnswersChangeNothing) {
  const int before = edit->tempoSlider.value();
  platform.textAnswers = {std::nullopt, std::string("quick")};
  edit->tempoItem.userClick();
  EXPECT_TRUE(platform.messages.empty());
  edit->tempoItem.userClick();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("\"quick\""), std::string::npos) << platform.messages[0];
  EXPECT_EQ(edit->tempoSlider.value(), before);
  EXPECT_EQ(edit->history.undoCount(), 0u);
}

TEST_F(Tempo, TapsSetTheTempoFromTheirIntervalsAndAPauseStartsAgain) {
  using std::chrono::milliseconds;
  TempoCommands::Clock::time_point t{};
  edit->tempo.now = [&t] { return t; };
  EXPECT_EQ(menuShortcut("Tap Tempo"), "Ctrl+T");

  edit->tapTempoItem.userClick();
  EXPECT_EQ(edit->stepTicks, 250) << "one tap is no tempo yet";
  for (int i = 0; i < 4; ++i) {
    t += milliseconds(600);  // 100 BPM: 300 ms a step
    edit->tapTempoItem.userClick();
  }
  EXPECT_EQ(edit->stepTicks, 300);
  EXPECT_EQ(edit->history.undoCount(), 1u) << "taps in a row are one step";

  // Uneven taps average out.
  t += milliseconds(3000);  // a pause: the taps before no longer count
  edit->tapTempoItem.userClick();
  for (const int gap : {460, 540, 470, 530}) {
    t += milliseconds(gap);  // 500 ms a beat on average: 120 BPM
    edit->tapTempoItem.userClick();
  }
  EXPECT_EQ(edit->stepTicks, 250);

  // Only the last few taps count, so a new tempo takes over.
  for (int i = 0; i < TempoCommands::kTapsAveraged; ++i) {
    t += milliseconds(400);  // 150 BPM: 200 ms a step
    edit->tapTempoItem.userClick();
  }
  EXPECT_EQ(edit->stepTicks, 200);
}

}  // namespace
}  // namespace ry::test
