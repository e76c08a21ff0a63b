// The text commands through which the recorder drives its capture device ("open new type
// waveaudio alias capture", "record capture", ...). Each returns 0 or an error code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/CaptureDevice.h"

namespace ry {

enum CaptureError : int {
  kCaptureOk = 0,
  kCaptureUnknownCommand = 1,  // not a command this interpreter knows, or malformed
  kCaptureNotOpen = 2,         // the command needs the capture device, and none is open
  kCaptureBadFormat = 3,       // the format values are out of range or contradict each other
  kCaptureDeviceFailed = 4,    // the device refused the request
};

class CaptureCommands {
 public:
  using DeviceFactory = std::function<std::unique_ptr<CaptureDevice>()>;

  explicit CaptureCommands(DeviceFactory factory);

  int send(const std::string& command);

  // Every command received, in order, whether it succeeded or not.
  const std::vector<std::string>& log() const { return log_; }
  bool isOpen() const { return device_ != nullptr; }

 private:
  int run(const std::vector<std::string>& words);
  int setFormat(const std::vector<std::string>& words);

  DeviceFactory factory_;
  std::unique_ptr<CaptureDevice> device_;
  bool recording_ = false;  // a "record capture" succeeded and no stop or open has followed
  std::vector<std::string> log_;
};

}  // namespace ry
