#!/usr/bin/env bash
# The plugin in jalv, the LV2 host of the JACK world, on a private `jackd -d dummy`: the test beat
# given as the state jalv loads at its start (-l), the transport rolled by the tests' own
# JACK client as timebase master at 137.5 BPM (a step of 10472.73 frames at 48 kHz, no whole
# number of frames or milliseconds), and the plugin's master pair recorded by that client.
# - from the transport's start, the 32 steps of bars 1-4 each sound once, within a frame of the
#   host's grid (step 0 on the frame the transport started on);
# - the transport then loops bars 3-4 four times (the client moves it back to bar 3 before a
#   cycle plays bar 5: JACK locates between cycles, two cycles after it is asked): the four passes
#   are identical to the frame up to the last cycle they share, the first one reached by playing
#   on from bar 1 and the others by a locate;
# - after the transport stops, the plugin is silent.
# Usage: jalv_host.sh <rytmora.lv2 bundle> <path to jack_recorder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/host.sh
source "$here/lib/host.sh"
recorder=$(readlink -f "${2:?usage: jalv_host.sh <bundle> <jack_recorder>}")
host_begin jalv_host "${1:-}"
BPM=137.5
# Fine ticks, so that the bar, beat and tick of a located frame tell its place to far below a frame.
TICKS=1000000
frames_at_beat() { "$HOST_PYTHON" -c "import sys; print(float(sys.argv[1]) * 60 / $BPM * $JACK_RATE)" "$1"; }
loop_start=$("$HOST_PYTHON" -c "import math; print(math.ceil($(frames_at_beat 8)))")
# The frame bar 5's step sounds on: no pass plays it.
loop_end=$("$HOST_PYTHON" -c "print(round($(frames_at_beat 16)))")

# A server name of this run's own: other runs of this script may share the machine.
export JACK_DEFAULT_SERVER=rytmora-lv2-jalv-$$
host_jack_begin "$recorder"

controls=()
[ -z "$LV2_PATTERN_SYMBOL" ] || controls=(-c "$LV2_PATTERN_SYMBOL=1")
jalv -i -x -n beat -l "$E2E_WORK/state" "${controls[@]}" "$LV2_URI" >jalv.log 2>&1 &
HOST_PIDS+=($!)
beat_ports() { jack_lsp -t beat: 2>/dev/null | grep -B1 "32 bit float mono audio" | grep '^beat:' || true; }
has_ports() { [ -n "$(beat_ports)" ]; }
wait_for 10 has_ports || fail "jalv's ports never appeared: $(tail -5 jalv.log)"
mapfile -t outputs < <(jack_lsp -p beat: | awk '/^beat:/ {name=$0} /properties:.*output/ {print name}' |
  while read -r port; do beat_ports | grep -qx "$port" && echo "$port"; done)
[ "${#outputs[@]}" -eq 2 ] || fail "jalv offers ${#outputs[@]} audio outputs (${outputs[*]}), expected a stereo pair"
jack_connect "${outputs[0]}" rec:in_left || fail "cannot connect ${outputs[0]}"
jack_connect "${outputs[1]}" rec:in_right || fail "cannot connect ${outputs[1]}"

# The beat is read as the state is restored; give the plugin time before the transport rolls.
sleep 1
grep -qi "error\|fail" jalv.log && fail "jalv: $(grep -i -m3 'error\|fail' jalv.log)"

echo "master $BPM $TICKS" >&3
echo "loop $loop_start $loop_end 3" >&3
sleep 0.3
echo "play" >&3
# Stopped for good: three rolls from bar 3 (a locate while rolling stops the transport for a cycle
# or two, JACK's Starting state) and the last move a stop past bar 3.
stopped() {
  awk -v s="$loop_start" '$2 == 1 && $3 == s {n++} {last = $2; at = $3}
    END {exit !(n == 3 && last == 0 && at > s)}' rec.transport
}
wait_for 30 stopped || fail "the transport never stopped after its loops: $(cat rec.transport)"
sleep 1
start=$(jack_start_frame)
cp rec.raw take.raw

# The transport's moves: the start at frame 0, three locates to bar 3, the stop.
read -r rolled_at < <(awk '$2 == 1 && $3 == 0 {print $1; exit}' rec.transport)
[ -n "$rolled_at" ] || fail "the transport never rolled from frame 0: $(cat rec.transport)"
bar1=$((rolled_at - start))
mapfile -t passes < <(awk -v s="$loop_start" -v t0="$start" '$2 == 1 && $3 == s {print $1 - t0}' rec.transport)
[ "${#passes[@]}" -eq 3 ] || fail "expected 3 locates to bar 3, the transport log holds: $(cat rec.transport)"
if [ -s rec.gaps ]; then
  fail "the server skipped cycles (xruns) during the take: $(tr '\n' ' ' <rec.gaps)"
fi

e2e_log "bars 1-4 from the transport's start (recording frame $bar1):"
host_grid onsets take.raw "$JACK_RATE" "$bar1" 32 "$BPM" || fail "the steps are off the host's grid"

# Each pass up to where the shortest can end: its last cycle ends at most three cycles before bar 5.
length=$((loop_end - loop_start - 3 * JACK_PERIOD))
host_grid passes take.raw "$length" $((bar1 + loop_start)) "${passes[@]}" ||
  fail "the passes of the loop differ"

# Silent once stopped: from a step after the last cycle played.
stop_at=$(tail -1 rec.transport | cut -d' ' -f1)
host_grid silent take.raw $((stop_at - start + JACK_PERIOD)) || fail "sound after the transport stopped"
e2e_log "passed"
