// The program's entry and exit: the startup sequence, "Initialize..." and "Exit".
#pragma once

#include "sequencer/StepSequence.h"

namespace ry {

class Edit;

class Shell {
 public:
  explicit Shell(Edit& edit) : e_(edit) {}

  void startUp();
  void initialize();
  void exitProgram();

  // The default kit sound of each channel.
  static constexpr const auto& kDefaultSounds = sequence::kDefaultChannelSounds;

 private:
  void selectDefaultSounds();
  Edit& e_;
};

}  // namespace ry
