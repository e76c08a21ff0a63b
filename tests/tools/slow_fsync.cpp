// slow_fsync: an LD_PRELOAD shim that makes fsync and fdatasync take SLOW_FSYNC_MS milliseconds
// (default 3000) before doing their work, as on a slow or busy disk. It counts the calls it
// delayed in `slow_fsync_calls`, so that a test can tell the shim was in place.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

extern "C" {

std::atomic<int> slow_fsync_calls{0};

namespace {
void delay() {
  const char* text = std::getenv("SLOW_FSYNC_MS");
  const long ms = text != nullptr ? std::strtol(text, nullptr, 10) : 3000;
  ++slow_fsync_calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
}  // namespace

int fsync(int fd) {
  delay();
  using Real = int (*)(int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

int fdatasync(int fd) {
  delay();
  using Real = int (*)(int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fdatasync"));
  return real(fd);
}

}  // extern "C"
