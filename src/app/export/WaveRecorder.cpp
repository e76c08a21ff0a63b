// The recorder's buttons and commands. Every failing capture command shows its own message and
// the operation goes on, so the buttons always change as if all had succeeded.
#include "app/export/WaveRecorder.h"

#include "app/window/Edit.h"
#include "export/CaptureCommands.h"
#include "export/RecorderCommands.h"
#include "export/SdlCaptureDevice.h"
#include "files/FileDialogs.h"

namespace ry {

// The default interpreter builds an SdlCaptureDevice through the factory it is given. useCommands
// replaces the whole interpreter, device factory included.
WaveRecorder::WaveRecorder(Edit& edit)
    : e_(edit),
      commands_(
          std::make_unique<CaptureCommands>([] { return std::make_unique<SdlCaptureDevice>(); })) {}

// Defined here, where CaptureCommands is a complete type, because destroying the unique_ptr needs
// the full type.
WaveRecorder::~WaveRecorder() = default;

void WaveRecorder::useCommands(std::unique_ptr<CaptureCommands> commands) {
  commands_ = std::move(commands);
}

CaptureCommands& WaveRecorder::commands() {
  return *commands_;
}

// Built afresh on each call over whatever interpreter commands_ holds at that moment. Failures of
// single commands reach the user as message boxes.
RecorderCommands WaveRecorder::recorder() {
  return RecorderCommands(
      [this](const std::string& command) { return commands_->send(command); },
      [this](const std::string& message) { e_.platform.messageBox(message, "Rytmora"); });
}

void WaveRecorder::startRecording() {
  const CaptureSettings settings =
      captureSettingsFrom([this](const std::string& key) -> std::optional<std::string> {
        // An empty setting is treated as absent, so captureSettingsFrom sees no value for that
        // key.
        std::string value = e_.platform.readSetting("WaveRecorder", "StartUp", key, "");
        if (value.empty()) return std::nullopt;
        return value;
      });
  // The recording flag is raised before any capture command is sent, and it stays raised whether
  // or not those commands succeed.
  e_.recording = kTrue;
  RecorderCommands rc = recorder();
  rc.openCapture();
  rc.setCaptureFormat(settings);
  rc.startCapture();
  e_.recordButton.setBackColor(kYellow);
  e_.recordButton.setEnabled(false);
  e_.stopRecordingButton.setEnabled(true);
}

void WaveRecorder::stopRecording() {
  // The buttons return to their idle state before the stop command is sent.
  e_.stopRecordingButton.setEnabled(false);
  e_.recordButton.setEnabled(true);
  e_.recordButton.setBackColor(kWhite);
  recorder().stopCapture();
}

void WaveRecorder::saveWaveAs() {
  std::string name = showSaveDialog(e_.platform, std::string("Wave File (*.wav)\0*.wav", 23),
                                    kSaveDialogFlags, "");
  if (name.empty()) return;
  name = ensureExtension(name, ".wav");
  recorder().saveCapture(name);
}

}  // namespace ry
