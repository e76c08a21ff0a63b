// The export commands through the window.
#include "app/export/ExportCommand.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/window/Edit.h"
#include "export/MidiExport.h"
#include "export/MixExport.h"
#include "export/ReadFiles.h"
#include "files/FileDialogs.h"

namespace ry {

namespace {
const char* const kTitle = "Rytmora";
const char* const kApplication = "Rytmora";
const char* const kSection = "Export";

// Sets the flag for as long as it lives, so every return from an export command, early or late,
// clears it again. Copying is deleted so that no second object can clear the flag while the first
// is still alive.
struct BusyFlag {
  explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;
  bool& flag_;
};

// A save dialog's filter: description, one zero character, pattern.
std::string saveFilter(const std::string& description, const std::string& pattern) {
  // Adding a char keeps the zero inside the std::string, where a literal would end at that point.
  // For example, saveFilter("MIDI File (*.mid)", "*.mid") is 23 characters, with the zero at index
  // 17.
  return description + '\0' + pattern;
}

std::string dbText(double db) {
  char text[32];
  // The + flag always prints a sign, so a peak of -0.3 dB reads "-0.3 dBFS" and full scale reads
  // "+0.0 dBFS".
  std::snprintf(text, sizeof text, "%+.1f dBFS", db);
  return text;
}
}  // namespace

std::string mixClosingMessage(const std::string& path, const ExportChoices& choices, double seconds,
                              float peak, bool* clipped) {
  char length[32];
  std::snprintf(length, sizeof length, "%.1f", seconds);
  std::string text = "Exported \"" + path + "\": " + length + " s, " +
                     formatInfo(choices.format).caption + ", " + std::to_string(choices.rate) +
                     " Hz, stereo.";
  // Full scale is 1.0, so only a peak strictly above it counts as over. clipped is set before the
  // silent case returns, so a silent mix reports false.
  const bool over = peak > 1.0f;
  if (clipped) *clipped = over;
  // A peak of zero or less is reported as a silent mix, with no peak figure and no offer to
  // normalise.
  if (peak <= 0) return text + " The mix is silent.";
  text += " Peak " + dbText(peakDbfs(peak)) + ".";
  if (!over) return text;
  // Floating-point files keep values above 1.0, so the warning is about programs that convert
  // them. Fixed-point formats lose those values in the file itself.
  text += formatInfo(choices.format).floating
              ? " The mix goes beyond full scale; programs that read the file as fixed-point "
                "will clip it."
              : " The mix goes beyond full scale, so its loudest parts are clipped in the file.";
  return text + " Normalise it to " + dbText(ExportCommand::kNormalisedPeakDb) + "?";
}

// Each key missing from the settings store falls back to the text of a default ExportChoices, so a
// first run sees the defaults. rememberChoices writes the same four keys in the same text form.
ExportChoices ExportCommand::rememberedChoices() {
  Platform& p = e_.platform;
  const ExportChoices defaults;
  const ExportChoiceText fallback = choicesToText(defaults);
  return choicesFromText({p.readSetting(kApplication, kSection, "Source", fallback.source),
                          p.readSetting(kApplication, kSection, "Loops", fallback.loops),
                          p.readSetting(kApplication, kSection, "Format", fallback.format),
                          p.readSetting(kApplication, kSection, "Rate", fallback.rate)});
}

void ExportCommand::rememberChoices(const ExportChoices& choices) {
  const ExportChoiceText text = choicesToText(choices);
  Platform& p = e_.platform;
  p.writeSetting(kApplication, kSection, "Source", text.source);
  p.writeSetting(kApplication, kSection, "Loops", text.loops);
  p.writeSetting(kApplication, kSection, "Format", text.format);
  p.writeSetting(kApplication, kSection, "Rate", text.rate);
}

bool ExportCommand::refusesOpenFile(const std::string& path, const std::string& what) {
  // The session's beat files and their extras, and the kit's file and samples: writing over one
  // of them would destroy what the export plays.
  std::vector<std::string> open{e_.lastFileName};
  for (const PatternSlot& slot : e_.patternSlots) open.push_back(slot.sourceFile);
  // readFileAt checks path against the listed files and returns the one it turns out to be, or an
  // empty string when it is none of them.
  const std::string file = readFileAt(path, filesAnExportReads(open, e_.kits.kit().get()));
  if (file.empty()) return false;
  e_.platform.messageBox("Could not " + what + " \"" + path + "\": it is the file \"" + file +
                             "\" (through a link), which would be destroyed. Choose another "
                             "name.",
                         kTitle);
  return true;
}

void ExportCommand::exportMixCommand() {
  // A second export command that arrives while events run during an export returns here at once.
  // It is not queued.
  if (exporting_) return;
  const BusyFlag busy(exporting_);
  Platform& p = e_.platform;
  ExportChoices choices = rememberedChoices();
  if (!p.exportChoicesDialog(choices, true)) return;
  // The choices are stored as soon as the dialog is accepted, so they are kept even when the save
  // dialog is cancelled. master and kit are filled in afterwards and are never part of what is
  // stored.
  rememberChoices(choices);
  choices.master = e_.master.output();
  choices.kit = e_.kits.kit();
  const SampleFormatInfo& info = formatInfo(choices.format);
  const std::string filter = info.flac ? saveFilter("FLAC File (*.flac)", "*.flac")
                                       : saveFilter("Wave File (*.wav)", "*.wav");
  std::string name = showSaveDialog(p, filter, kSaveDialogFlags, "");
  if (name.empty()) return;
  // The format's extension is added before the open-file check, so the check sees the name that
  // will actually be written.
  name = ensureExtension(name, info.extension);
  if (refusesOpenFile(name, "export the mix")) return;

  float gain = 1.0f;
  // Runs at most twice. The first pass is at unity gain. If the user accepts normalising, a second
  // pass runs at the derived gain and writes over the same file, then ends at the gain check
  // below.
  for (;;) {
    p.setBusyPointer(true);
    p.beginProgress("Exporting the mix...");
    // The progress callback hands updateProgress's answer back to exportMix. A cancelled export
    // leaves without any message.
    const MixExportResult result = exportMix(beatOf(e_), choices, name, gain,
                                             [&p](double done) { return p.updateProgress(done); });
    p.endProgress();
    p.setBusyPointer(false);
    if (result.cancelled) return;
    if (!result.written) {
      p.messageBox("Could not export the mix \"" + name + "\": " + result.error + ".", kTitle);
      return;
    }
    if (gain != 1.0f) return;  // normalised: the user has had the closing message already
    bool clipped = false;
    // Seconds are frames over the sample rate; for example, 441000 frames at 44100 Hz give 10.0 s.
    const double seconds = static_cast<double>(result.mix.frames) / choices.rate;
    std::string text = mixClosingMessage(name, choices, seconds, result.mix.peak, &clipped);
    if (!result.note.empty()) text += "\n\nNote: " + result.note + ".";
    // A song with no list plays the editor's pattern, as Play does then.
    if (choices.source == ExportSource::kSong && e_.songList.listCount() == 0)
      text +=
          "\n\nNote: the song list is empty, so the pattern in the editor was played once, "
          "as Play plays it.";
    if (!clipped) {
      p.messageBox(text, kTitle);
      return;
    }
    // Answering No keeps the clipped file as it was written.
    if (!p.askYesNo(text, kTitle)) return;
    // Converts the target from dB to amplitude and divides by the measured peak. For example, a
    // peak of 2.0 (about +6 dBFS) gets half the target amplitude as its gain, which puts the new
    // peak on kNormalisedPeakDb.
    gain = static_cast<float>(std::pow(10.0, kNormalisedPeakDb / 20.0) / result.mix.peak);
  }
}

void ExportCommand::exportMidiCommand() {
  if (exporting_) return;
  const BusyFlag busy(exporting_);
  Platform& p = e_.platform;
  ExportChoices choices = rememberedChoices();
  // Same guard and remembered choices as the mix export, but the dialog gets false where the mix
  // passes true, and no master or kit is added.
  if (!p.exportChoicesDialog(choices, false)) return;
  rememberChoices(choices);
  std::string name =
      showSaveDialog(p, saveFilter("MIDI File (*.mid)", "*.mid"), kSaveDialogFlags, "");
  if (name.empty()) return;
  name = ensureExtension(name, ".mid");
  if (refusesOpenFile(name, "export MIDI")) return;
  std::string why;
  p.setBusyPointer(true);
  p.beginProgress("Exporting MIDI...");
  const bool ok = exportMidi(beatOf(e_), choices, name, &why,
                             [&p](double done) { return p.updateProgress(done); });
  p.endProgress();
  p.setBusyPointer(false);
  // A failure that gives no reason shows nothing; only failures that exportMidi explains reach the
  // user.
  if (!ok && !why.empty()) {
    p.messageBox("Could not export MIDI \"" + name + "\": " + why + ".", kTitle);
  }
}

}  // namespace ry
