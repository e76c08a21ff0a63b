// sigaction handlers that store the signal number; nothing else happens in signal context.
#include "cli/InterruptSignals.h"

#include <signal.h>

#include <array>
#include <csignal>

namespace ry {

namespace {
constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t caughtSignal = 0;
std::array<struct sigaction, kSignals.size()> previous{};
std::array<bool, kSignals.size()> installed{};

extern "C" void noteSignal(int signal) {
  caughtSignal = signal;
}
}  // namespace

InterruptSignals::InterruptSignals() {
  caughtSignal = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction old {};
    if (::sigaction(kSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    // Writes under way go on (no EINTR to be taken for a disk fault); the flag stops what follows.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    installed[i] = ::sigaction(kSignals[i], &action, &previous[i]) == 0;
  }
}

InterruptSignals::~InterruptSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (installed[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
    installed[i] = false;
  }
}

int InterruptSignals::caught() {
  return caughtSignal;
}

void InterruptSignals::endByCaughtSignal() {
  const int signal = caughtSignal;
  if (signal == 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

}  // namespace ry
