// Writes one file over and over from a thread of its own, through the atomic save, so that the
// window's thread (and with it the step clock) never waits for the disk. Only the newest content
// matters: content handed in while a write runs replaces any that was still waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ry {

class BackgroundWriter {
 public:
  BackgroundWriter() = default;
  ~BackgroundWriter();  // finishes what is waiting
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Hands content to the writer; returns at once.
  void submit(std::string path, std::vector<std::uint8_t> bytes);
  // Waits until everything handed in is on disk (or has failed).
  void flush();
  // The reason the latest write failed, once; "" when it succeeded or was already taken.
  std::string takeError();
  // Writes finished so far, failed ones included.
  int writesDone();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<std::pair<std::string, std::vector<std::uint8_t>>> waiting_;
  bool writing_ = false;
  bool stopping_ = false;
  std::string error_;
  int writesDone_ = 0;
  std::thread thread_;
};

}  // namespace ry
