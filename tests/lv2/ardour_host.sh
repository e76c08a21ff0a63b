#!/usr/bin/env bash
# The plugin in Ardour 7 without its window (ardour7-lua, "None (Dummy)" backend), each run from a
# new session: a MIDI track with the plugin as its instrument, the test beat given by a preset
# (the plugin's beat parameter and "Pattern" at slot 1), the host's tempo map, and bars 1-16
# exported to a float WAV. Every one of the 128 steps must sound once, within a frame of the grid
# of Ardour's tempo map (step 0 on bar 1, an eighth note a step):
# - 48 kHz, 256-frame buffers, 137.5 BPM and 93.7 BPM from bar 9 (the change followed from bar 9);
# - 44.1 kHz, 1024-frame buffers, 120 BPM;
# the first session, saved, closed, moved to another folder with the beat file gone from where it
# was chosen, reopened and exported again, gives the same file; and that session, with bars 3-4
# made its loop range and played through a private JACK server in real time for four passes of the
# loop, gives four passes identical to the frame (recorded by the tests' JACK client).
# With --timing-report, the onsets' places and the loop's passes are measured and printed but not
# judged: every step must still sound once, the moved session export the same and the loop play.
# Usage: ardour_host.sh [--timing-report] <rytmora.lv2 bundle> <path to jack_recorder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/host.sh
source "$here/lib/host.sh"
# shellcheck source=lib/ardour.sh
source "$here/lib/ardour.sh"
timing=judge
if [ "${1:-}" = --timing-report ]; then
  timing=report
  shift
fi
recorder=$(readlink -f "${2:?usage: ardour_host.sh <bundle> <jack_recorder>}")
host_begin ardour_host "${1:-}"
ardour_setup

# A failed check of the sound is noted and the run goes on, so that one run gives every figure;
# the run fails at the end.
failures=()
check() { # message command...
  local message=$1
  shift
  "$@" || failures+=("$message")
}
check_grid() { # wav rate steps tempo...
  e2e_log "$(basename "$1"):"
  check "$(basename "$1"): the steps are off Ardour's grid" env GRID_TIMING=$timing \
    "$HOST_PYTHON" "$host_lib/grid.py" onsets "$@"
}

ardour_run create "$E2E_WORK/sessions/change" 48000 256 change RY_TEMPO=137.5 RY_TEMPO2=93.7
bar9=$("$HOST_PYTHON" -c "print(32 * 60 / 137.5 * 48000)")
e2e_log "Ardour's bar 9 at frame $ARDOUR_BAR9 (exactly $bar9)"
check_grid export/change.wav 48000 0 128 137.5 93.7@32

ardour_run create "$E2E_WORK/sessions/plain" 44100 1024 plain RY_TEMPO=120
check_grid export/plain.wav 44100 0 128 120

# Moved: the session's folder elsewhere, and the beat no longer where it was chosen from.
mkdir -p "$E2E_WORK/elsewhere"
mv "$E2E_WORK/sessions/change" "$E2E_WORK/elsewhere/change"
mv beat.drm beat.drm.gone
ardour_run open "$E2E_WORK/elsewhere/change" 48000 256 reopened
check "the moved session, reopened, exports another sound" \
  host_grid same export/change.wav export/reopened.wav

# The loop: the range the session was given at bars 3-4 becomes its loop range (Ardour 7.3's Lua
# cannot set one), and Ardour plays it on the JACK server into the tests' recorder.
sed -i 's/name="range1" \(.*\)flags="IsRangeMarker"/name="Loop" \1flags="IsAutoLoop,IsHidden"/' \
  "$E2E_WORK/elsewhere/change/change.ardour"
grep -q 'flags="IsAutoLoop,IsHidden"' "$E2E_WORK/elsewhere/change/change.ardour" ||
  fail "the session holds no range for the loop"
export JACK_DEFAULT_SERVER=rytmora-lv2-ardour-$$
# Ardour is not a real-time client here: give it time before the server drops it.
export JACK_CLIENT_TIMEOUT=10000
# A loaded machine may stall the server (cycles skipped) or drop Ardour: then once more, from a new
# server and recorder.
jack_stop() {
  exec 3>&-
  local p
  for p in "$JACK_RECORDER_PID" "$JACK_SENDER_PID" "$JACK_SERVER_PID"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  JACK_RECORDER_PID= JACK_SENDER_PID= JACK_SERVER_PID=
  rm -f send.fifo rec.* send.*
}
for try in 1 2; do
  host_jack_begin "$recorder"
  if ardour_try loop "$E2E_WORK/elsewhere/change" "$JACK_RATE" "$JACK_PERIOD" looped \
    RY_RECORD_LEFT=rec:in_left RY_RECORD_RIGHT=rec:in_right RY_SECONDS=16 && [ ! -s rec.gaps ]; then
    break
  fi
  [ "$try" = 1 ] || fail "Ardour's loop on JACK: $(grep -v "Ignored format" looped.log | tail -3)$(
    tr '\n' ' ' <rec.gaps)"
  e2e_log "Ardour's loop on JACK failed (xruns or the server lost), once more"
  jack_stop
done
read -r loop_start loop_end < <(sed -n 's/^loop //p' looped.log)
length=$((loop_end - loop_start))
cp rec.raw looped.raw
first=$("$HOST_PYTHON" -c "import sys; sys.path.insert(0, sys.argv[1]); import grid
print((grid.find_onsets(grid.read('looped.raw')) or [-1])[0])" "$host_lib")
[ "$first" -ge 0 ] || fail "nothing sounded while Ardour looped"
e2e_log "Ardour's loop: frames $loop_start to $loop_end ($length a pass), first onset at $first"
check_grid looped.raw "$JACK_RATE" "$first" 16 137.5
if [ "$timing" = judge ]; then
  check "the passes of Ardour's loop differ" host_grid passes looped.raw "$length" "$first" \
    $((first + length)) $((first + 2 * length)) $((first + 3 * length))
else
  host_grid passes looped.raw "$length" "$first" $((first + length)) $((first + 2 * length)) \
    $((first + 3 * length)) || e2e_log "(not judged) the loop's passes differ"
fi
if [ ${#failures[@]} -gt 0 ]; then
  fail "$(printf '%s; ' "${failures[@]}")"
fi
e2e_log "passed"
