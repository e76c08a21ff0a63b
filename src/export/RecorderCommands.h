// The recorder's operations as sequences of capture commands. Every failed command is
// reported with its own message, and the operation goes on with its next command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ry {

struct CaptureSettings {
  std::int32_t rate = 44100;
  std::int16_t channels = 2;
  std::int16_t resolution = 16;  // bits per sample
};

// Reads "Rate", "Channels" and "Resolution" through `lookup` (nullopt = not stored). A value
// that is missing or not a number of the setting's width counts as the default.
CaptureSettings captureSettingsFrom(
    const std::function<std::optional<std::string>(const std::string& key)>& lookup);

// channels x resolution / 8, halves rounded to the even neighbour (1 x 4 bits gives 0).
std::int32_t captureAlignment(std::int32_t channels, std::int32_t resolution);

// "set capture alignment 4 bitspersample 16 samplespersec 44100 channels 2 bytespersec 176400"
std::string captureFormatCommand(const CaptureSettings& settings);

class RecorderCommands {
 public:
  using Send = std::function<int(const std::string& command)>;
  using Report = std::function<void(const std::string& message)>;

  RecorderCommands(Send send, Report report);

  void openCapture();
  void setCaptureFormat(const CaptureSettings& settings);
  void startCapture();
  void stopCapture();
  // Replaces an existing file of that name only when the save succeeds.
  void saveCapture(const std::string& name);

  // The temporary name a save of `name` (which has a space) would use now, in the folder of
  // `name`: "record.wav", or "record1.wav", "record2.wav", ... when that exists. (A folder whose
  // own path has a space is reached through /proc/self/fd for the command.)
  std::string temporaryTarget(const std::string& name) const;

 private:
  bool sendOrReport(const std::string& command, const std::string& message);

  Send send_;
  Report report_;
};

}  // namespace ry
