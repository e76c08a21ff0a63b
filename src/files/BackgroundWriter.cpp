// The writer thread starts with the first content and ends with the object; the sync thread
// beside it syncs the newest file written, requests arriving while it syncs folded into one.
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
  {
    std::lock_guard lock(mutex_);
    writerDone_ = true;
  }
  syncWake_.notify_all();
  if (syncThread_.joinable()) syncThread_.join();
}

void BackgroundWriter::submit(std::string path, std::vector<std::uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    waiting_.emplace(std::move(path), std::move(bytes));
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
      syncThread_ = std::thread([this] { runSync(); });
    }
  }
  wake_.notify_one();
}

void BackgroundWriter::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !waiting_ && !writing_ && !syncDue_ && !syncing_; });
}

std::string BackgroundWriter::takeError() {
  std::lock_guard lock(mutex_);
  return std::exchange(error_, {});
}

int BackgroundWriter::writesDone() {
  std::lock_guard lock(mutex_);
  return writesDone_;
}

bool BackgroundWriter::busy() {
  std::lock_guard lock(mutex_);
  return waiting_ || writing_;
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
    const bool ok = writeFileAtomically(path, bytes, &why, Durability::kSyncLater);
    lock.lock();
    writing_ = false;
    error_ = ok ? std::string() : why;
    ++writesDone_;
    if (ok) {
      syncDue_ = std::move(path);
      syncWake_.notify_one();
    }
    idle_.notify_all();
  }
}

void BackgroundWriter::runSync() {
  std::unique_lock lock(mutex_);
  for (;;) {
    syncWake_.wait(lock, [this] { return syncDue_ || writerDone_; });
    if (!syncDue_) return;  // the writer has ended and its last file is synced
    const std::string path = std::move(*syncDue_);
    syncDue_.reset();
    syncing_ = true;
    lock.unlock();
    syncToDisk(path);
    lock.lock();
    syncing_ = false;
    idle_.notify_all();
  }
}

}  // namespace ry
