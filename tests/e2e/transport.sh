#!/usr/bin/env bash
# End-to-end in a real X server with SDL's disk audio driver: channel 0 (Snare 2) switched on with
# every fourth step set, Play for almost 5 s, then Stop. The output holds the snare at onsets four
# steps (1 s at the default tempo) apart, evenly within 2 %, and nothing after Stop but the end of
# the last sound.
# Usage: transport.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin transport "$@"

SNARE2_MS=122.2 # 2694 samples at 22050 Hz
STEP_MS=250     # the default tempo, 120 BPM
PLAY_LEFT=2850 PLAY_TOP=4050 PLAY_W=1095 PLAY_H=375
steps=(0 4 8 12 16 20 24 28)

e2e_start_program

click_channel_box 0
for s in "${steps[@]}"; do click_cell 0 "$s"; done
sleep 0.3
screenshot grid.png
row=$(grid_dots grid.png 0)
[ "$row" = "x...x...x...x...x...x...x...x..." ] ||
  fail "row 0 shows $row after setting every fourth step"

# A step sounds when its 250 ms have run, so the set steps sound 0.25 s after Play and every
# second after that. Stop goes out 4.75 s after Play, half-way between the fifth sound and the
# sixth, so that no step falls due while the click is on its way.
# Sets verdict to "ok: <figures>" or what is wrong with the sounds of one Play and Stop.
play_and_judge() {
  play_frame=$(audio_frames)
  click_control $PLAY_LEFT $PLAY_TOP $PLAY_W $PLAY_H
  play_time=$CLICK_TIME
  sleep "$(awk -v t="$play_time" -v now="$(date +%s.%N)" 'BEGIN { printf "%.3f", t + 4.75 - now }')"
  stop_frame=$(audio_frames)
  click_control $PLAY_LEFT $PLAY_TOP $PLAY_W $PLAY_H
  audio_wait_after "$stop_frame" 1.0
  [ -z "$(audio_sounds "$start_frame" "$play_frame")" ] || fail "sound in the output before Play"
  sounds=$(audio_sounds "$play_frame")
  [ -n "$sounds" ] || fail "no sound in the output between Play and 1 s after Stop"
  echo "$sounds" >sounds.txt

  rate=$(audio_rate)
  e2e_log "sounds at $rate Hz (onset end peak centroid):"
  sed 's/^/  /' sounds.txt

  # Checks the sounds against the run's figures; prints "ok: <figures>" or what is wrong.
  verdict=$(python3 - sounds.txt "$rate" "$play_frame" "$stop_frame" "$SNARE2_MS" "$STEP_MS" <<'PY'
import sys

path, rate, play, stop, length_ms, step_ms = sys.argv[1:]
rate, play, stop = int(rate), int(play), int(stop)
length_ms, step_ms = float(length_ms), float(step_ms)
sounds = [tuple(int(v) for v in line.split()[:2]) for line in open(path)]
onsets = [s[0] for s in sounds]


def verdict():
    n = len(sounds)
    for i, onset in enumerate(onsets):
        if onset >= stop:
            return f"sound {i + 1} started at frame {onset}, after Stop at frame {stop}"
    if n != 5:
        return f"{n} sounds in 4.75 s of play, expected 5"
    first_ms = (onsets[0] - play) * 1000 / rate
    if not 0 <= first_ms <= 2 * step_ms + 100:
        return f"the first sound started {first_ms:.0f} ms after Play, expected about {step_ms:.0f}"
    for i, (onset, end) in enumerate(sounds):
        ms = (end - onset) * 1000 / rate
        # The last sound may be cut short by Stop; the others play whole.
        if ms > 1.1 * length_ms or (i < n - 1 and ms < 0.9 * length_ms):
            return f"sound {i + 1} lasted {ms:.1f} ms, expected the snare's {length_ms} ms"
    intervals = [b - a for a, b in zip(onsets, onsets[1:])]
    mean = sum(intervals) / len(intervals)
    spread = max(abs(d - mean) for d in intervals) / mean * 100
    if spread > 2:
        return f"intervals {intervals} frames: up to {spread:.2f} % off their mean {mean:.0f}"
    expected = 4 * step_ms / 1000 * rate
    if abs(mean - expected) > 0.02 * expected:
        return (f"onsets {mean:.0f} frames apart, expected four steps of {step_ms:.0f} ms: "
                f"{expected:.0f}")
    tail_ms = (sounds[-1][1] - onsets[-1]) * 1000 / rate
    after_stop_ms = (sounds[-1][1] - stop) * 1000 / rate
    if tail_ms > 150 or after_stop_ms > 150:
        return (f"sound went on {tail_ms:.0f} ms after the last onset, "
                f"{after_stop_ms:.0f} ms after Stop")
    return (f"ok: {n} onsets {mean:.0f} frames ({mean * 1000 / rate:.1f} ms) apart, "
            f"spread {spread:.2f} %, "
            f"last sound over {(stop - sounds[-1][1]) * 1000 / rate:.0f} ms before Stop")


print(verdict())
PY
  )
}

# The beat is played on the sound side, so a busy machine holding the window up moves no step: one
# run, no retry.
start_frame=0
play_and_judge
case $verdict in
  ok:*) e2e_log "${verdict#ok: }" ;;
  *) fail "$verdict" ;;
esac

e2e_quit_program
e2e_log "passed"
