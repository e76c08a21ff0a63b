// The render through the window: busy pointer, the cursor as a progress mark with pending
// events after every step, then RenderVoice and the save dialog.
#include "export/RenderCommand.h"

#include "app/Edit.h"
#include "export/PatternMix.h"
#include "files/FileDialogs.h"
#include "kit/Kit.h"
#include "sound/AudioOutput.h"
#include "sound/Voice.h"

namespace ry {

void RenderCommand::Render() {
  PatternMixInput input;
  input.stepTicks = e_.StepTicks;
  for (int c = 0; c < kChannels; ++c) {
    input.channels[c].switchedOn = e_.Check1[c].value() == 1;
    input.channels[c].kit = e_.Combo1[c].listIndex();
    input.channels[c].StepOn = e_.Channels[c].StepOn;
  }
  PatternMix mix(input, [](int k) { return kit::sampleData(k); });
  // Without a set step the render stops before the busy pointer is set, so there is nothing to
  // undo.
  if (!mix.hasSetStep()) return;

  e_.platform.setBusyPointer(true);
  // Asked again for every sample. Unticking a box during the render silences that channel from
  // then on, while ticking a channel that was off adds nothing because its track is empty.
  const auto isChecked = [this](int c) { return e_.Check1[c].value() == 1; };
  for (int b = 0; b < kSteps; ++b) {
    mix.mixStep(b, isChecked);
    // The cursor moves 150 units a step, from -150 for step 0 to 300 for step 3.
    e_.Curs.setX(150 * b - 150);
    // Pending events are handled here, which is how boxes can change between steps.
    e_.platform.doEvents();
  }

  AudioOutput root(e_.audio);
  SoundDevice device = root.createDevice("");
  device.setCooperativeLevel(1);
  WaveFormat format;  // PCM, mono, 22050 Hz, 8 bits
  // The voice holds the whole buffer, kSteps times stepSamples() bytes, such as 5500 bytes a step
  // at 250 ticks.
  e_.RenderVoice = device.createVoice(0xE0, mix.buffer().size(), format);
  DSBWRITE3(mix.buffer());
  e_.platform.setBusyPointer(false);

  // The filter holds an embedded NUL, so its length of 23 is given to keep the "*.wav" part.
  std::string name = ShowSaveDialog(e_.platform, std::string("Wave File (*.wav)\0*.wav", 23),
                                    kSaveDialogFlags, "");
  // A cancelled dialog leaves the render in RenderVoice, unsaved.
  if (name.empty()) return;
  name = EnsureExtension(name, ".wav");
  std::string why;
  if (!e_.RenderVoice->saveToFile(name, &why)) {
    e_.platform.messageBox("Could not save the rendered pattern \"" + name + "\": " + why + ".",
                           "Rytmora");
  }
}

void RenderCommand::DSBWRITE3(std::span<const std::uint8_t> data) {
  // With no RenderVoice the bytes are dropped.
  if (e_.RenderVoice) e_.RenderVoice->write(data);
}

}  // namespace ry
