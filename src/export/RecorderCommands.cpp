// A name with a space cannot travel in a capture command, so such a save goes to a temporary
// name beside the target first and is copied over it once it has succeeded; a failed save
// therefore never costs the user the file that was there before.
#include "export/RecorderCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

#include "files/AtomicFile.h"

namespace ry {

namespace {

template <typename Int>
Int settingOr(const std::optional<std::string>& text, Int fallback) {
  if (!text) return fallback;
  std::string_view digits(*text);
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
    digits.remove_prefix(1);
  }
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) {
    digits.remove_suffix(1);
  }
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  Int value{};
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return fallback;
  return value;
}

bool pathTaken(const std::filesystem::path& path) {
  std::error_code ec;
  // A dangling link counts as taken: saving through it would write somewhere else.
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// Copies the finished recording over the target through the atomic save, which keeps the
// target's links, mode and owner as a rename would not, then removes the temporary file.
bool moveFile(const std::string& from, const std::string& to) {
  std::string bytes;
  if (!readWholeFile(from, bytes, nullptr, kMaxWaveFileBytes)) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!writeFileAtomically(to, {data, bytes.size()})) return false;
  std::error_code ec;
  std::filesystem::remove(from, ec);
  return true;
}

// The folder of `name` as a path without spaces: its own path when that has none, else the
// folder held open and named through /proc/self/fd.
class FolderWithoutSpaces {
 public:
  explicit FolderWithoutSpaces(const std::string& name) {
    folder_ = std::filesystem::path(name).parent_path();  // empty: the current folder
    if (folder_.string().find(' ') == std::string::npos) return;
    fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    opened_ = fd_ >= 0;
    if (opened_) folder_ = std::filesystem::path("/proc/self/fd") / std::to_string(fd_);
  }
  ~FolderWithoutSpaces() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWithoutSpaces(const FolderWithoutSpaces&) = delete;
  FolderWithoutSpaces& operator=(const FolderWithoutSpaces&) = delete;
  bool usable() const { return opened_; }
  const std::filesystem::path& path() const { return folder_; }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
  bool opened_ = true;
};

std::string temporaryIn(const std::filesystem::path& folder) {
  for (int n = 0;; ++n) {
    const std::string file = n == 0 ? "record.wav" : "record" + std::to_string(n) + ".wav";
    const std::filesystem::path candidate = folder / file;
    if (!pathTaken(candidate)) return candidate.string();
  }
}

}  // namespace

CaptureSettings captureSettingsFrom(
    const std::function<std::optional<std::string>(const std::string& key)>& lookup) {
  const CaptureSettings defaults;
  CaptureSettings settings;
  settings.rate = settingOr<std::int32_t>(lookup("Rate"), defaults.rate);
  settings.channels = settingOr<std::int16_t>(lookup("Channels"), defaults.channels);
  settings.resolution = settingOr<std::int16_t>(lookup("Resolution"), defaults.resolution);
  return settings;
}

std::int32_t captureAlignment(std::int32_t channels, std::int32_t resolution) {
  const std::int64_t bits = std::int64_t{channels} * resolution;
  // Floor division, then round the remainder of eighths half to even.
  std::int64_t quotient = bits / 8;
  std::int64_t remainder = bits % 8;
  if (remainder < 0) {
    remainder += 8;
    --quotient;
  }
  if (remainder > 4 || (remainder == 4 && quotient % 2 != 0)) ++quotient;
  return static_cast<std::int32_t>(quotient);
}

std::string captureFormatCommand(const CaptureSettings& settings) {
  const std::int32_t alignment = captureAlignment(settings.channels, settings.resolution);
  // Bytes per second are a 32-bit figure; a product that does not fit wraps, and the device
  // then rejects the inconsistent format.
  const auto bytesPerSecond = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(std::int64_t{alignment} * settings.rate));
  return "set capture alignment " + std::to_string(alignment) + " bitspersample " +
         std::to_string(settings.resolution) + " samplespersec " + std::to_string(settings.rate) +
         " channels " + std::to_string(settings.channels) + " bytespersec " +
         std::to_string(bytesPerSecond);
}

RecorderCommands::RecorderCommands(Send send, Report report)
    : send_(std::move(send)), report_(std::move(report)) {}

bool RecorderCommands::sendOrReport(const std::string& command, const std::string& message) {
  if (send_(command) == 0) return true;
  report_(message);
  return false;
}

void RecorderCommands::openCapture() {
  sendOrReport("close all", "Closing all MCI operations failed!");
  sendOrReport("open new type waveaudio alias capture", "Opening new wave failed!");
}

void RecorderCommands::setCaptureFormat(const CaptureSettings& settings) {
  sendOrReport("seek capture to start", "Starting recording failed!");
  sendOrReport(captureFormatCommand(settings), "Settings for recording not consistent");
}

void RecorderCommands::startCapture() {
  sendOrReport("record capture",
               "Recording is not possible, please retry restarting your computer...");
}

void RecorderCommands::stopCapture() {
  sendOrReport("stop capture", "Stopping recording failed!");
}

std::string RecorderCommands::temporaryTarget(const std::string& name) const {
  return temporaryIn(std::filesystem::path(name).parent_path());
}

void RecorderCommands::saveCapture(const std::string& name) {
  const bool throughTemporary = name.find(' ') != std::string::npos;
  const std::string failed = "Saving file failed: " + name;
  // The temporary file lies beside the target, where the user may write, and on its file
  // system; the current folder may be neither.
  const FolderWithoutSpaces folder(name);
  if (throughTemporary && !folder.usable()) {
    report_(failed);
    return;
  }
  const std::string target = throughTemporary ? temporaryIn(folder.path()) : name;
  if (!sendOrReport("save capture " + target, failed)) return;
  openCapture();
  if (throughTemporary && !moveFile(target, name)) report_(failed);
}

}  // namespace ry
