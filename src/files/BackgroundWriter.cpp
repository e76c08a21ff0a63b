// The writer thread starts with the first content and ends with the object.
#include "files/BackgroundWriter.h"

#include "files/AtomicFile.h"

namespace ry {

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::submit(std::string path, std::vector<std::uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    waiting_.emplace(std::move(path), std::move(bytes));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void BackgroundWriter::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !waiting_ && !writing_; });
}

std::string BackgroundWriter::takeError() {
  std::lock_guard lock(mutex_);
  return std::exchange(error_, {});
}

int BackgroundWriter::writesDone() {
  std::lock_guard lock(mutex_);
  return writesDone_;
}

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return waiting_ || stopping_; });
    if (!waiting_) return;  // stopping with nothing left to write
    auto [path, bytes] = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    lock.unlock();
    std::string why;
    const bool ok = writeFileAtomically(path, bytes, &why);
    lock.lock();
    writing_ = false;
    error_ = ok ? std::string() : why;
    ++writesDone_;
    if (!waiting_) idle_.notify_all();
  }
}

}  // namespace ry
