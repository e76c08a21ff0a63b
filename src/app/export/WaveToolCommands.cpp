// The hidden tools through the window: file choice, hourglass, pending events per frame, and a
// message naming the file or channel when the input cannot be used.
#include "app/export/WaveToolCommands.h"

#include "app/window/Edit.h"
#include "files/FileDialogs.h"
#include "tools/ChunkRepair.h"
#include "tools/StereoTestMix.h"

namespace ry {

void WaveToolCommands::repairChunks() {
  // The open dialog takes its filter in the bar-separated form, unlike the zero-separated save
  // filters.
  const std::string path = showOpenDialog(e_.platform, "Wave Files (*.wav)|*.wav|",
                                          "Conversion Utility for Bastard Wave Files", "");
  if (path.empty()) return;
  std::string why;
  if (!repairWaveFile(path, &why)) {
    e_.platform.messageBox("Could not repair \"" + path + "\": " + why + ".", "Rytmora");
  }
}

void WaveToolCommands::runStereoTestMix() {
  // The busy pointer is cleared on each of the three ways out: a mix that cannot be prepared, a
  // failed write, and success.
  e_.platform.setBusyPointer(true);
  std::array<TestMixChannel, kChannels> channels;
  for (int c = 0; c < kChannels; ++c) {
    channels[c].switchedOn = e_.channelSwitch[c].value() == 1;
    channels[c].soundPath = e_.channels[c].soundPath;
    channels[c].stepOn = e_.channels[c].stepOn;
  }
  std::string why;
  // prepare returns nothing when a channel's input cannot be used, and leaves the reason in why
  // for the message.
  auto mix = ry::StereoTestMix::prepare(channels, &why);
  if (!mix) {
    e_.platform.setBusyPointer(false);
    e_.platform.messageBox("The stereo test mix cannot be made: " + why + ".", "Rytmora");
    return;
  }
  // Pending events are handled after every frame, so the window stays responsive through the whole
  // mix.
  for (int k = 0; k < ry::StereoTestMix::kFrames; ++k) {
    mix->mixFrame(k);
    e_.platform.doEvents();
  }
  // A relative name, so the file is written into the process's current folder.
  if (!mix->writeTo("total.wav", &why)) {
    e_.platform.setBusyPointer(false);
    e_.platform.messageBox("Could not write \"total.wav\": " + why + ".", "Rytmora");
    return;
  }
  e_.platform.setBusyPointer(false);
}

}  // namespace ry
