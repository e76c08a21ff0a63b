// Writes one file over and over from a thread of its own, through the atomic save, so that the
// window's thread (and with it the step clock) never waits for the disk. Only the newest content
// matters: content handed in while a write runs replaces any that was still waiting.
//
// A write puts the new content in place without waiting for the disk; a second thread then syncs
// it. A slow sync (a busy or slow disk) therefore never holds up the next write: the file on disk
// is at most one write behind the content handed in, whatever the sync costs.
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
  ~BackgroundWriter();  // finishes what is waiting, its sync included
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Hands content to the writer; returns at once.
  void submit(std::string path, std::vector<std::uint8_t> bytes);
  // Waits until everything handed in is on disk and synced (or has failed).
  void flush();
  // The reason the latest write failed, once; "" when it succeeded or was already taken.
  std::string takeError();
  // Writes finished so far, failed ones included.
  int writesDone();
  // Whether a write is waiting or running (its sync not counted).
  bool busy();

 private:
  void run();
  void runSync();

  std::mutex mutex_;
  std::condition_variable wake_, idle_, syncWake_;
  std::optional<std::pair<std::string, std::vector<std::uint8_t>>> waiting_;
  std::optional<std::string> syncDue_;
  bool writing_ = false;
  bool syncing_ = false;
  bool stopping_ = false;
  bool writerDone_ = false;
  std::string error_;
  int writesDone_ = 0;
  std::thread thread_, syncThread_;
};

}  // namespace ry
