// "Rec Wave", "Stop Rec" and "Save Wave As...": recording the sound input through the capture
// command interpreter.
#pragma once

#include <memory>

namespace ry {

class Edit;
class CaptureCommands;
class RecorderCommands;

class WaveRecorder {
 public:
  explicit WaveRecorder(Edit& edit);
  ~WaveRecorder();

  void startRecording();
  void stopRecording();  // the Stop Rec action, also run at the end of a song
  void saveWaveAs();

  // Tests give the recorder an interpreter over a fake device.
  void useCommands(std::unique_ptr<CaptureCommands> commands);
  CaptureCommands& commands();

 private:
  RecorderCommands recorder();
  Edit& e_;
  std::unique_ptr<CaptureCommands> commands_;
};

}  // namespace ry
