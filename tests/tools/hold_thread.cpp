// hold_thread: stops one thread of a running program for a while and lets it go on, so that the
// end-to-end tests can hold up the window thread (the main thread: its tid is the pid) while the
// audio threads keep running. A signal would stop every thread of the process; a ptrace stop of
// one tid stops only that thread.
// Usage: hold_thread <tid> <milliseconds>   prints how long the thread was held, in milliseconds.
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

bool parsePositive(const char* text, long max, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v <= 0 || v > max) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long tid = 0;
  long ms = 0;
  // An hour is far beyond any test; a longer figure is a mistake on the command line.
  if (argc != 3 || !parsePositive(argv[1], 1L << 30, tid) || !parsePositive(argv[2], 3600000, ms)) {
    std::fprintf(stderr, "usage: hold_thread <tid> <milliseconds>\n");
    return 2;
  }
  const auto thread = static_cast<pid_t>(tid);

  // SEIZE, unlike ATTACH, sends no SIGSTOP: the stop below is ptrace's own and reaches no other
  // thread of the process.
  if (ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "hold_thread: cannot attach to thread %ld: %s%s\n", tid,
                 std::strerror(errno),
                 errno == EPERM ? " (needs root, CAP_SYS_PTRACE or a lower "
                                  "kernel.yama.ptrace_scope)"
                                : "");
    return 1;
  }
  if (ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "hold_thread: cannot stop thread %ld: %s\n", tid, std::strerror(errno));
    ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
    return 1;
  }
  int status = 0;
  if (waitpid(thread, &status, __WALL) != thread || !WIFSTOPPED(status)) {
    std::fprintf(stderr, "hold_thread: thread %ld did not stop (status %#x)\n", tid, status);
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
    return 1;
  }
  const auto stopped = std::chrono::steady_clock::now();
  // The thread may have stopped for a signal that was on its way rather than for the interrupt;
  // that signal is handed back at the detach so the program still gets it.
  int pendingSignal = 0;
  if ((status >> 16) == 0 && WSTOPSIG(status) != SIGTRAP) pendingSignal = WSTOPSIG(status);

  std::this_thread::sleep_until(stopped + std::chrono::milliseconds(ms));

  const auto released = std::chrono::steady_clock::now();
  if (ptrace(PTRACE_DETACH, thread, nullptr,
             reinterpret_cast<void*>(static_cast<long>(pendingSignal))) != 0) {
    std::fprintf(stderr, "hold_thread: cannot let thread %ld go: %s\n", tid, std::strerror(errno));
    return 1;
  }
  std::printf("%.1f\n", std::chrono::duration<double, std::milli>(released - stopped).count());
  return 0;
}
