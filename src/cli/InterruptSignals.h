// What a render does with SIGINT, SIGTERM and SIGHUP: the handler only notes the signal in a flag
// (async-signal-safe); the render loop reads the flag at every step and stops, its temporary file
// is removed on the way out, and the signal is then raised again with its default action, so the
// program ends as the signal asked. A signal the program was started with ignored (nohup) stays
// ignored.
#pragma once

namespace ry {

class InterruptSignals {
 public:
  InterruptSignals();   // installs the handlers
  ~InterruptSignals();  // puts the previous handlers back
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // The signal that arrived, or 0.
  static int caught();
  // Ends the program by the signal that arrived, with its default action; returns when none did.
  void endByCaughtSignal();
};

}  // namespace ry
