// A bounded lock-free queue for exactly one producer thread and one consumer thread: the way
// commands reach the audio thread and spent buffers come back from it without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace ry {

template <typename T, std::size_t Capacity>
class SpscQueue {
  static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0,
                "capacity must be a power of two");
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied without constructors");
  static_assert(std::atomic<std::size_t>::is_always_lock_free);

 public:
  static constexpr std::size_t capacity() { return Capacity; }

  // Producer thread only. False when the queue is full.
  bool push(const T& value) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - headSeen_ == Capacity) {
      headSeen_ = head_.load(std::memory_order_acquire);
      if (tail - headSeen_ == Capacity) return false;
    }
    slots_[tail & (Capacity - 1)] = value;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer thread only. False when the queue is empty.
  bool pop(T& value) noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tailSeen_) {
      tailSeen_ = tail_.load(std::memory_order_acquire);
      if (head == tailSeen_) return false;
    }
    value = slots_[head & (Capacity - 1)];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer side only (or any thread while the consumer is stopped): nothing waiting.
  bool empty() const noexcept {
    return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
  }

 private:
  // The consumer's and the producer's counters sit on separate cache lines so the two threads do
  // not invalidate each other's line on every operation.
  alignas(64) std::atomic<std::size_t> head_{0};
  std::size_t tailSeen_ = 0;  // consumer's last look at tail_
  alignas(64) std::atomic<std::size_t> tail_{0};
  std::size_t headSeen_ = 0;  // producer's last look at head_
  alignas(64) std::array<T, Capacity> slots_{};
};

}  // namespace ry
