// Commands are words separated by single spaces, so a file name to save under cannot contain
// a space: the recorder saves such names through a temporary name instead.
#include "export/CaptureCommands.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

namespace ry {

namespace {

std::vector<std::string> splitWords(const std::string& command) {
  std::vector<std::string> words;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t space = command.find(' ', begin);
    words.push_back(command.substr(begin, space - begin));
    if (space == std::string::npos) break;
    begin = space + 1;
  }
  return words;
}

// Plain decimal digits only: no sign, no blanks, no trailing characters.
std::optional<std::int64_t> decimal(const std::string& word) {
  if (word.empty() || word.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || word.front() == '-') {
    return std::nullopt;
  }
  return value;
}

bool is(const std::vector<std::string>& words, std::initializer_list<const char*> expected) {
  if (words.size() != expected.size()) return false;
  std::size_t i = 0;
  for (const char* word : expected) {
    if (words[i++] != word) return false;
  }
  return true;
}

}  // namespace

CaptureCommands::CaptureCommands(DeviceFactory factory) : factory_(std::move(factory)) {}

int CaptureCommands::send(const std::string& command) {
  log_.push_back(command);
  return run(splitWords(command));
}

int CaptureCommands::run(const std::vector<std::string>& words) {
  if (is(words, {"close", "all"})) {
    device_.reset();
    recording_ = false;
    return kCaptureOk;
  }
  if (is(words, {"open", "new", "type", "waveaudio", "alias", "capture"})) {
    // Opening replaces a device that is still open, recording and all.
    device_.reset();
    recording_ = false;
    auto device = factory_ ? factory_() : nullptr;
    if (!device || !device->open()) return kCaptureDeviceFailed;
    device_ = std::move(device);
    return kCaptureOk;
  }
  const bool known = is(words, {"seek", "capture", "to", "start"}) ||
                     is(words, {"record", "capture"}) || is(words, {"stop", "capture"}) ||
                     (words.size() == 3 && words[0] == "save" && words[1] == "capture") ||
                     (words.size() == 12 && words[0] == "set" && words[1] == "capture");
  if (!known) return kCaptureUnknownCommand;
  if (words[0] == "save" && words[2].empty()) return kCaptureUnknownCommand;
  if (!device_) return kCaptureNotOpen;
  if (words[0] == "seek") return kCaptureOk;  // a fresh recording always starts at the start
  if (words[0] == "set") return setFormat(words);
  // Stopping a device that is not recording (never started, or stopped already) is no fault:
  // the end of a song stops the recorder again long after its recording was stopped and saved.
  if (words[0] == "stop" && !recording_) return kCaptureOk;
  bool ok = false;
  if (words[0] == "record") {
    ok = device_->start();
    recording_ = recording_ || ok;
  }
  if (words[0] == "stop") {
    ok = device_->stop();
    recording_ = false;
  }
  if (words[0] == "save") ok = device_->save(words[2]);
  return ok ? kCaptureOk : kCaptureDeviceFailed;
}

int CaptureCommands::setFormat(const std::vector<std::string>& words) {
  // set capture alignment A bitspersample R samplespersec S channels C bytespersec B
  static constexpr const char* kKeys[] = {"alignment", "bitspersample", "samplespersec", "channels",
                                          "bytespersec"};
  std::int64_t values[5] = {};
  for (std::size_t i = 0; i < 5; ++i) {
    if (words[2 + 2 * i] != kKeys[i]) return kCaptureUnknownCommand;
    const auto value = decimal(words[3 + 2 * i]);
    if (!value) return kCaptureUnknownCommand;
    values[i] = *value;
  }
  const auto [alignment, bits, rate, channels, bytesPerSecond] = values;
  const bool bitsOk = bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (!bitsOk || channels < 1 || channels > 8 || rate < 8000 || rate > 192000 ||
      alignment != channels * bits / 8 || bytesPerSecond != alignment * rate) {
    return kCaptureBadFormat;
  }
  const PcmFormat format{static_cast<int>(channels), static_cast<int>(rate),
                         static_cast<int>(bits)};
  return device_->setFormat(format) ? kCaptureOk : kCaptureDeviceFailed;
}

}  // namespace ry
