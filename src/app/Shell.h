// The program's entry and exit: the startup sequence, "Initialize..." and "Exit".
#pragma once

namespace ry {

class Edit;

class Shell {
 public:
  explicit Shell(Edit& edit) : e_(edit) {}

  void startUp();
  void initialize();
  void exitProgram();

  // The default kit sound of each channel.
  static constexpr int kDefaultSounds[8] = {5, 0, 8, 9, 10, 11, 12, 13};

 private:
  void selectDefaultSounds();
  Edit& e_;
};

}  // namespace ry
