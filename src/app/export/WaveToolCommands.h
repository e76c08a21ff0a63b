// The two hidden tools behind double clicks on labels: the WAV chunk repair and the stereo test
// mix written to "total.wav" in the current folder.
#pragma once

namespace ry {

class Edit;

class WaveToolCommands {
 public:
  explicit WaveToolCommands(Edit& edit) : e_(edit) {}
  void repairChunks();
  void runStereoTestMix();

 private:
  Edit& e_;
};

}  // namespace ry
