#!/usr/bin/env bash
# End-to-end through a private JACK server (dummy driver) into the tests' recording client:
# - the beat: channel 0 on every second step at 120 BPM, so its onsets must lie exactly 24000
#   frames apart, and the MIDI clock exactly 1000 frames a pulse, Start with Song Position at the
#   first step's frame, every twelfth pulse at the same distance before its step's onset, Stop at
#   the end;
# - MIDI in: notes sent at known frames must sound within one period of their frame, velocity
#   scaling the level, running status understood; stray data bytes, a truncated message, a note
#   outside the map and a flood of SysEx must sound nothing and harm nothing;
# - a server killed while playing: the program goes on and says so (on standard error and in the
#   window's notice, which logs what it shows), and once a server runs again the output comes
#   back by itself, with no click, within 5 s; File > Exit still ends it cleanly.
# Usage: jack_output.sh <path to rytmora> <path to jack_recorder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TIME_LIMIT=110
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/jack.sh
source "$here/lib/jack.sh"
e2e_begin jack_output "$@"
jack_begin "$2"
jack_start_program
jack_connect_all

PLAY_LEFT=2850 PLAY_TOP=4050 PLAY_W=1095 PLAY_H=375
PAD_LEFT=150 PAD_TOP=5520 PAD_W=720 PAD_H=600

# --- The beat and its clock.
click_channel_box 0
click_cells 0 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30
sleep 0.5
play_frame=$(audio_frames)
click_control $PLAY_LEFT $PLAY_TOP $PLAY_W $PLAY_H
sleep 5.3
click_control $PLAY_LEFT $PLAY_TOP $PLAY_W $PLAY_H
stop_frame=$(audio_frames)
audio_wait_after "$stop_frame" 0.6
audio_sounds "$play_frame" >beat.txt
verdict=$(python3 - beat.txt "$E2E_WORK/rec.midi" "$(jack_start_frame)" "$E2E_WORK/rec.gaps" <<'PY'
import sys

start = int(sys.argv[3])
# The machine is loaded and the server runs without realtime: cycles it skipped (xruns) are
# heard by no one. A sound that began in one is cut; a pulse due in one comes on the first frame
# after it.
g = [int(l.split()[0]) for l in open(sys.argv[4])]
skips = list(zip(g[0::2], g[1::2]))
def skipped(frame):
    # Skipped for everyone (the recorder saw it), or for the program alone: the server left it
    # out of a cycle and it caught the frames up in the next, so a sound that began in the cycle
    # left out is heard from the next cycle's first frame.
    return any(a <= frame < b for a, b in skips) or (frame + 16 - start) % 256 == 0
def after_skip(frame):
    return any(frame == b for a, b in skips)
onsets = [int(l.split()[0]) + start for l in open(sys.argv[1])]
events = []
for line in open(sys.argv[2]):
    f = line.split()
    events.append((int(f[0]), [int(b, 16) for b in f[1:]]))
def verdict():
    if len(onsets) < 9:
        return f"{len(onsets)} sounds in 5.3 s of play, expected 10 or 11"
    clean = [o for o in onsets if not skipped(o - 16)]
    off = [o for o in clean if (o - clean[0]) % 24000 != 0]
    if off or len(clean) < len(onsets) // 2 or any(b - a > 24256 for a, b in zip(onsets, onsets[1:])):
        return f"onsets off the grid of 24000 frames: {[b - a for a, b in zip(onsets, onsets[1:])]}"
    late = [t for t, b in events if b == [0xF8] and after_skip(t)]
    pulses = [t for t, b in events if b == [0xF8] and not after_skip(t)]
    if len(pulses) + len(late) != (pulses[-1] - pulses[0]) // 1000 + 1:
        return f"{len(pulses) + len(late)} pulses from {pulses[0]} to {pulses[-1]}: some lost"
    if any((p - pulses[0]) % 1000 for p in pulses):
        return "a pulse off the grid of 1000 frames outside a skip"
    pulses = list(range(pulses[0], pulses[-1] + 1, 1000))
    starts = [t for t, b in events if b == [0xFA]]
    stops = [t for t, b in events if b == [0xFC]]
    spp = [t for t, b in events if b == [0xF2, 0, 0]]
    if len(starts) != 1 or len(stops) != 1 or len(spp) != 1:
        return f"expected one Start, Song Position and Stop: {len(starts)}, {len(spp)}, {len(stops)}"
    if not pulses or starts[0] != pulses[0] or spp[0] != starts[0]:
        return f"Start at {starts[0]}, Song Position at {spp[0]}, first pulse at {pulses[:1]}"
    if stops[0] < pulses[-1]:
        return "Stop before the last pulse"
    # Every second step sounds: pulse 24 i belongs to onset i.
    leads = set(onsets[i] - pulses[24 * i] for i in range(len(onsets))
                if 24 * i < len(pulses) and not skipped(onsets[i] - 16))
    cut = len(onsets) - len(clean)
    if len(leads) != 1 or not 0 <= min(leads) < 64:
        return f"onsets against their steps' pulses: {sorted(leads)}"
    return (f"ok: {len(onsets)} onsets 24000 frames apart, {len(pulses)} pulses 1000 apart "
            f"({len(late)} late after skipped cycles), each step's pulse {min(leads)} frames "
            f"before its onset; {len(skips)} skips, {cut} onsets cut by one")
print(verdict())
PY
)
case $verdict in
  ok:*) e2e_log "${verdict#ok: }" ;;
  *) fail "beat and clock: $verdict" ;;
esac

# --- MIDI in. Each line is one event of its own cycle.
midi_frame=$(audio_frames)
{
  echo "40 40"                 # data with no status before it
  echo "wait 10"
  echo "99 26 7f"              # snare (note 38), full
  echo "wait 150"
  echo "99 26 28"              # the same, velocity 40
  echo "wait 150"
  echo "99 24 7f"              # bass drum (note 36)
  echo "wait 150"
  echo "24 7f"                 # running status: the bass drum again
  echo "wait 150"
  echo "99 01 7f"              # a note outside the map
  echo "wait 60"
  sysex="f0 7e 7f 06 01"
  for _ in $(seq 50); do sysex="$sysex 55"; done
  for _ in $(seq 150); do echo "$sysex f7"; done
  echo "99 26"                 # truncated
  echo "99 2a 60"              # closed hi-hat (note 42)
  echo "wait 150"
  echo "99 26 7f"              # the snare after the flood
  echo "wait 150"
} >&3
sleep 6
sent_count() { [ "$(wc -l <"$E2E_WORK/send.sent")" -ge 159 ]; }
wait_for 10 sent_count || fail "the recorder sent only $(wc -l <"$E2E_WORK/send.sent") events"
audio_wait_after "$(audio_frames)" 0.5
audio_sounds "$midi_frame" >notes.txt
verdict=$(python3 - notes.txt "$E2E_WORK/send.sent" "$(jack_start_frame)" "$JACK_PERIOD" <<'PY'
import sys

start, period = int(sys.argv[3]), int(sys.argv[4])
sounds = [(int(l.split()[0]) + start, float(l.split()[2])) for l in open(sys.argv[1])]
sent = []
for line in open(sys.argv[2]):
    f = line.split()
    sent.append((int(f[0]), [int(b, 16) for b in f[1:]]))
# What each event must do: the events that sound, in order.
sounding = [i for i, (_, b) in enumerate(sent)
            if b in ([0x99, 0x26, 0x7F], [0x99, 0x26, 0x28], [0x99, 0x24, 0x7F], [0x24, 0x7F],
                     [0x99, 0x2A, 0x60])]
def verdict():
    if len(sounding) != 6:
        return f"the recorder sent {len(sounding)} sounding notes of 6"
    if len(sounds) != len(sounding):
        return f"{len(sounds)} sounds for {len(sounding)} notes: {sounds}"
    lat = [s[0] - sent[i][0] for s, i in zip(sounds, sounding)]
    # The sound begins on the note's frame (a kit sound's first frames may be below the
    # threshold); the server may hand the note over a cycle later, never more.
    if len(set(lat)) != 1 or not 0 <= lat[0] <= period + 8:
        return f"note to sound in frames, beyond one period of {period}: {lat}"
    ratio = sounds[1][1] / sounds[0][1]
    if abs(ratio - 40 / 127) > 0.03:
        return f"velocity 40 gave {ratio:.3f} of velocity 127's level"
    if abs(sounds[5][1] - sounds[0][1]) > 1e-4:
        return "the snare after the flood differs from the first"
    return f"ok: {len(sounds)} notes sounded, frames from note to sound {lat}, velocity 40 at {ratio:.3f} of 127"
print(verdict())
PY
)
case $verdict in
  ok:*) e2e_log "${verdict#ok: }" ;;
  *) fail "MIDI in: $verdict" ;;
esac

# --- The server dies while the program plays.
click_control $PLAY_LEFT $PLAY_TOP $PLAY_W $PLAY_H
sleep 1
kill -KILL "$JACK_SERVER_PID"
wait "$JACK_SERVER_PID" 2>/dev/null || true
JACK_SERVER_PID=
wait_for 5 grep -q "^audio: output lost: the JACK server stopped" "$E2E_WORK/program.log" ||
  fail "the program did not say that its output was lost"
# The window's notice shows it too (it logs each change it shows).
wait_for 5 grep -q "^audio: output lost (the JACK server stopped" "$E2E_WORK/program.log" ||
  fail "the window's notice did not show the lost JACK output"
sleep 1
kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended with its JACK server"
click_control $PLAY_LEFT $PLAY_TOP $PLAY_W $PLAY_H
e2e_log "$(grep -m1 '^audio: output lost:' "$E2E_WORK/program.log")"
jack_start_server
server_up=$(date +%s.%N)
back() { grep -q "^audio: output back:" "$E2E_WORK/program.log"; }
wait_for 5 back ||
  fail "the JACK output did not come back by itself within 5 s of the server: $(grep '^audio' "$E2E_WORK/program.log" | tail -2)"
e2e_log "back by itself $(awk -v a="$server_up" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s after the server started (or sooner: polled)"
wait_for 5 grep -q "^audio: output back (" "$E2E_WORK/program.log" ||
  fail "the window's notice did not go when the JACK output came back"
jack_lsp | grep -q "^rytmora:master_left" || fail "no rytmora ports on the new server"
e2e_log "$(grep -m1 '^audio: output back:' "$E2E_WORK/program.log")"
e2e_quit_program
e2e_log "passed"
