// A host's transport for the tests: the tempo map, where the transport is at each plugin frame,
// the reports it sends, and the exact frame every step should sound on.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "PluginHost.h"

namespace ry::test {

// One tempo, or a change to a second at a beat.
struct TempoMap {
  double rate = 48000.0;
  double bpm = 120.0;
  double changeBeat = -1.0;  // none when negative
  double bpmAfter = 120.0;

  double framesPerBeat(double tempo) const { return 60.0 * rate / tempo; }
  double frameOfBeat(double b) const {
    if (changeBeat < 0.0 || b <= changeBeat) return b * framesPerBeat(bpm);
    return changeBeat * framesPerBeat(bpm) + (b - changeBeat) * framesPerBeat(bpmAfter);
  }
  double beatOfFrame(double f) const {
    const double change = changeBeat < 0.0 ? INFINITY : frameOfBeat(changeBeat);
    if (f <= change) return f / framesPerBeat(bpm);
    return changeBeat + (f - change) / framesPerBeat(bpmAfter);
  }
  double bpmAt(double b) const { return changeBeat >= 0.0 && b >= changeBeat ? bpmAfter : bpm; }
};

// At plugin frame `at` the transport is put at transport frame `to` (rolling or not).
struct TransportMove {
  std::int64_t at = 0;
  double to = 0.0;
  bool rolling = true;
};

struct HostRun {
  TempoMap tempo;
  std::vector<TransportMove> moves;  // in order; the first at frame 0
  std::int64_t length = 0;           // plugin frames run
  std::uint32_t block = 256;
  bool reportEveryBlock = false;  // as hosts that send the position each cycle
  // Reports where the tempo changes, at the first frame after it (as a host that splits there).
  bool reportTempoChange = true;
  // The beat as the host rounds it down (Ardour: 1920 ticks a beat); 0 reports it exactly.
  double ticksPerBeat = 0.0;

  // Plays the whole run through the plugin.
  void play(PluginHost& host) const;
  // Every step's exact frame while the transport rolls (what a perfect plugin plays).
  std::vector<double> expectedSteps() const;
};

inline void HostRun::play(PluginHost& host) const {
  std::size_t next = 0;
  double transport = 0.0;
  bool rolling = false;
  bool changeReported = false;
  const double changeFrame = tempo.changeBeat >= 0.0 ? tempo.frameOfBeat(tempo.changeBeat) : -1.0;
  for (std::int64_t start = 0; start < length; start += block) {
    const std::int64_t end = std::min<std::int64_t>(start + block, length);
    const auto report = [&](std::int64_t at) {
      const double beat = tempo.beatOfFrame(transport);
      const double told =
          ticksPerBeat > 0.0 ? std::floor(beat * ticksPerBeat + 1e-6) / ticksPerBeat : beat;
      host.position(static_cast<std::uint32_t>(at - start), rolling ? 1.0 : 0.0, told,
                    tempo.bpmAt(beat), 4.0, std::llround(transport));
    };
    // A move at this frame, else (for hosts that do) the place at every block's start.
    const auto moveOrReport = [&](std::int64_t pos, bool always) {
      if (next < moves.size() && moves[next].at == pos) {
        transport = moves[next].to;
        rolling = moves[next].rolling;
        ++next;
        report(pos);
      } else if (always) {
        report(pos);
      }
    };
    std::int64_t pos = start;
    moveOrReport(pos, reportEveryBlock);
    while (pos < end) {
      std::int64_t until = end;
      if (next < moves.size() && moves[next].at < until) until = moves[next].at;
      bool change = false;
      if (reportTempoChange && rolling && !changeReported && changeFrame >= transport) {
        const auto at = pos + static_cast<std::int64_t>(std::ceil(changeFrame - transport));
        if (at == pos) {
          // The change falls on this very frame.
          changeReported = true;
          report(pos);
          continue;
        }
        if (at < until) {
          until = at;
          change = true;
        }
      }
      if (rolling) transport += static_cast<double>(until - pos);
      pos = until;
      if (pos >= end) break;
      if (change && !(next < moves.size() && moves[next].at == pos)) {
        changeReported = true;
        report(pos);
      } else {
        moveOrReport(pos, false);
      }
    }
    host.run(static_cast<std::uint32_t>(end - start));
  }
}

inline std::vector<double> HostRun::expectedSteps() const {
  std::vector<double> steps;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!moves[i].rolling) continue;
    const std::int64_t from = moves[i].at;
    const std::int64_t to = i + 1 < moves.size() ? moves[i + 1].at : length;
    const double beat0 = tempo.beatOfFrame(moves[i].to);
    for (auto k = static_cast<std::int64_t>(std::ceil(2.0 * beat0 - 1e-9));; ++k) {
      const double at =
          static_cast<double>(from) + tempo.frameOfBeat(0.5 * static_cast<double>(k)) - moves[i].to;
      if (std::llround(at) >= to) break;
      steps.push_back(at);
    }
  }
  return steps;
}

}  // namespace ry::test
