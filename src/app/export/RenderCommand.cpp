// The render through the window: busy pointer, the cursor as a progress mark with pending
// events after every step, then renderVoice and the save dialog.
#include "app/export/RenderCommand.h"

#include "app/window/Edit.h"
#include "export/PatternMix.h"
#include "files/FileDialogs.h"
#include "kit/Kit.h"
#include "sound/AudioOutput.h"
#include "sound/Voice.h"

namespace ry {

void RenderCommand::renderPattern() {
  PatternMixInput input;
  input.stepTicks = e_.stepTicks;
  input.groove = e_.editorGroove;
  for (int c = 0; c < kChannels; ++c) {
    input.channels[c].switchedOn = e_.channelSwitch[c].value() == 1;
    input.channels[c].kit = e_.soundChooser[c].listIndex();
    input.channels[c].stepOn = e_.channels[c].stepOn;
  }
  PatternMix mix(input, [this](int k) { return e_.kits.renderBytes(k); });
  // With no set step there is nothing to mix, so the command ends before the busy pointer or any
  // dialog appears.
  if (!mix.hasSetStep()) return;

  e_.platform.setBusyPointer(true);
  // The switch is read again at every step, so a channel switched off while doEvents runs is left
  // out of the steps still to mix.
  const auto isChecked = [this](int c) { return e_.channelSwitch[c].value() == 1; };
  // One pass per step of the grid. After each pass the cursor moves and pending events are
  // handled, so the window keeps redrawing during the mix.
  for (int b = 0; b < kSteps; ++b) {
    mix.mixStep(b, isChecked);
    e_.stepCursor.setX(150 * b - 150);
    e_.platform.doEvents();
  }

  AudioOutput root(e_.audio);
  SoundDevice device = root.createDevice("");
  device.setCooperativeLevel(1);
  WaveFormat format;  // PCM, mono, 22050 Hz, 8 bits
  // The voice is sized to the whole mixed buffer and then filled from its first byte. It stays in
  // renderVoice even if the save dialog is cancelled.
  e_.renderVoice = device.createVoice(0xE0, mix.buffer().size(), format);
  writeRenderSound(mix.buffer());
  e_.platform.setBusyPointer(false);

  // The length 23 keeps the zero between the two parts: 17 characters of description, the zero,
  // then the 5 characters of "*.wav".
  std::string name = showSaveDialog(e_.platform, std::string("Wave File (*.wav)\0*.wav", 23),
                                    kSaveDialogFlags, "");
  if (name.empty()) return;
  name = ensureExtension(name, ".wav");
  if (e_.exporter.refusesOpenFile(name, "save the rendered pattern")) return;
  std::string why;
  if (!e_.renderVoice->saveToFile(name, &why)) {
    e_.platform.messageBox("Could not save the rendered pattern \"" + name + "\": " + why + ".",
                           "Rytmora");
  }
}

void RenderCommand::writeRenderSound(std::span<const std::uint8_t> data) {
  if (e_.renderVoice) e_.renderVoice->write(data);
}

}  // namespace ry
