# Plays through the real window into a private sound server (scripts/sound-server) and checks the
# sound from a recording of the server's null sink: what a listener on that server hears, counted
# in the sink's own frames. Sourced by server_*.sh after session.sh.
#
# The run: channel 0 (Snare 2) on every second step at the default 120 BPM, so two onsets a second,
# 24000 frames apart in the sink's frames; once the output has stopped for idleness, Play for about
# 12 s, then Stop. Some intervals between
# onsets (one at least) must be half seconds of the sink's frames, within 2 frames, and none may be
# off by 200 ms or more (a step missing or doubled). The private null sink underruns even
# PulseAudio's own client here, one to two times a second at these latencies
# (scripts/server-reference), and each underrun inserts silence and lengthens its interval; with
# one onset a second all twelve intervals were hit in some runs, with two a second about half of
# them stay clean. A step clock that does not count the sink's frames lands within 2 frames only
# by chance: on the monotonic clock every interval is about 22 frames long on PulseAudio, whose null
# sink runs +900 ppm against it. The program's own stream does not stop for a refill after an
# underrun, on either server: the dropout loses sound but moves nothing, so there more than half of
# the onsets (all but those a dropout cut) must lie on one grid of 24000 frames, within 2 frames,
# the first step's among them. The exact figures belong to bench_server_timing and
# bench_server_dropouts.
# Then the output must stop its stream after some seconds of silence (no stream of the program's
# running on the server: PulseAudio's is closed, PipeWire's corked), and a click on Pad 1 must
# start it again and sound. On the program's own stream a dropout must then lengthen its queue.
# shellcheck shell=bash

E2E_SERVER_DIR=
E2E_RECORDER_PID=
SERVER_SNARE_STEPS=(0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30)
SERVER_PLAY_LEFT=2850 SERVER_PLAY_TOP=4050 SERVER_PLAY_W=1095 SERVER_PLAY_H=375
SERVER_PAD_LEFT=150 SERVER_PAD_TOP=5520 SERVER_PAD_W=720 SERVER_PAD_H=600

server_exit() {
  local status=$?
  if [ -n "$E2E_RECORDER_PID" ]; then kill "$E2E_RECORDER_PID" 2>/dev/null || true; fi
  if [ -n "$E2E_PID" ]; then kill "$E2E_PID" 2>/dev/null || true; fi
  if [ -n "$E2E_SERVER_DIR" ]; then
    "$E2E_REPO/scripts/sound-server" stop "$E2E_SERVER_DIR" || true
  fi
  (exit "$status")
  e2e_cleanup
}

# The program's status line names this output ("audio: driver <name>, ...").
SERVER_OUTPUT=
# Whether an underrun may move the later onsets (through SDL).
SERVER_GRID_KEPT=0

# Starts the server and the recorder of its sink's monitor. $1: pulseaudio or pipewire; $2: the SDL
# driver the program is to use, or native for its own stream to the server (the default).
server_begin() {
  local kind=$1 driver=$2
  E2E_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
  E2E_SERVER_DIR=$E2E_WORK/server
  trap server_exit EXIT
  "$E2E_REPO/scripts/sound-server" start "$kind" "$E2E_SERVER_DIR" >"$E2E_WORK/server-start.log" 2>&1 ||
    fail "the $kind server did not start: $(tail -3 "$E2E_WORK/server-start.log")"
  # shellcheck disable=SC1091
  source "$E2E_SERVER_DIR/env"
  if [ "$driver" = native ]; then
    unset SDL_AUDIODRIVER RYTMORA_AUDIO
    SERVER_OUTPUT=pulseaudio-native
    SERVER_GRID_KEPT=1
  else
    export SDL_AUDIODRIVER=$driver RYTMORA_AUDIO=sdl
    SERVER_OUTPUT=$driver
  fi
  unset SDL_DISKAUDIOFILE SDL_DISKAUDIODELAY
  E2E_STREAM=$E2E_WORK/monitor.raw
  # Raised where allowed (CI runs as root): a recorder that falls behind loses monitor frames.
  nice -n -15 parec -d "$SOUND_SINK.monitor" --raw --format=float32le --rate=48000 --channels=2 \
    --latency-msec=20 >"$E2E_STREAM" 2>"$E2E_WORK/parec.log" &
  E2E_RECORDER_PID=$!
  wait_for 5 audio_reached 4800 || fail "nothing recorded from $SOUND_SINK.monitor"
}

# The recording's rate, for audio.sh's helpers.
audio_rate() { echo 48000; }

# The program's streams that run: a corked one (PipeWire's idle stream) plays nothing.
program_streams() {
  pactl list sink-inputs 2>/dev/null | awk '
    /^Sink Input #/ { corked = 0 }
    /^[[:space:]]*Corked: yes/ { corked = 1 }
    /application.name = "Rytmora"/ { if (!corked) n++ }
    END { print n + 0 }'
}
no_program_stream() { [ "$(program_streams)" -eq 0 ]; }
program_stream() { [ "$(program_streams)" -gt 0 ]; }

server_start_program() {
  : >"$E2E_WORK/program.log"
  "$E2E_PROGRAM" >"$E2E_WORK/program.log" 2>&1 &
  E2E_PID=$!
  E2E_WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Rytmora$' 2>/dev/null |
    head -1) || fail "no window named Rytmora appeared within 20 s"
  [ -n "$E2E_WID" ] || fail "no window named Rytmora appeared within 20 s"
  window_geometry
  wait_for 10 grid_painted || fail "the step grid was never painted"
  wait_for 5 grep -q "audio: driver $SERVER_OUTPUT, 48000 Hz" "$E2E_WORK/program.log" ||
    fail "the program does not play through $SERVER_OUTPUT at 48000 Hz"
  e2e_log "$(grep -m1 '^audio:' "$E2E_WORK/program.log")"
}

server_check_tempo() {
  click_channel_box 0
  local s
  for s in "${SERVER_SNARE_STEPS[@]}"; do click_cell 0 "$s"; done
  # Play starts a stream stopped for idleness, whose first frames must keep the grid too.
  wait_for 10 no_program_stream || fail "the program's stream still runs 10 s after the last sound"
  local play_frame stop_frame
  play_frame=$(audio_frames)
  click_control $SERVER_PLAY_LEFT $SERVER_PLAY_TOP $SERVER_PLAY_W $SERVER_PLAY_H
  sleep 12.6
  stop_frame=$(audio_frames)
  click_control $SERVER_PLAY_LEFT $SERVER_PLAY_TOP $SERVER_PLAY_W $SERVER_PLAY_H
  audio_wait_after "$stop_frame" 0.5
  audio_sounds "$play_frame" >sounds.txt
  local verdict
  verdict=$(python3 - sounds.txt "$SERVER_GRID_KEPT" <<'PY'
import sys

onsets = []
for line in open(sys.argv[1]):
    onset = int(line.split()[0])
    # A dropout inside a sound splits it; its second part is not a step.
    if not onsets or onset - onsets[-1] > 12000:
        onsets.append(onset)
def verdict():
    if len(onsets) < 20:
        return f"{len(onsets)} sounds in 12.6 s of play, expected 25 or 26"
    gaps = [b - a for a, b in zip(onsets, onsets[1:])]
    exact = sum(1 for g in gaps if abs(g - 24000) <= 2)
    if any(abs(g - 24000) > 9600 for g in gaps):
        return f"a step is missing or doubled: intervals {gaps}"
    if exact < 1:
        return f"no interval of {len(gaps)} within 2 frames of 24000: {gaps}"
    if sys.argv[2] == "1":
        phases = [(o - onsets[0]) % 24000 for o in onsets]
        near = lambda p, q: min((p - q) % 24000, (q - p) % 24000) <= 2
        grid, main = max((sum(1 for q in phases if near(p, q)), p) for p in phases)
        if 2 * grid <= len(onsets):
            return f"only {grid} of {len(onsets)} onsets on one grid of 24000 frames: {onsets}"
        # Play may have started a stream stopped for idleness: its first step is on the grid of
        # the later ones all the same.
        if not near(phases[0], main):
            return f"the first step is off the grid of the later ones: {onsets}"
        exact = f"{exact} (onsets on one grid: {grid})"
    return f"ok: {len(onsets)} onsets, {exact} of {len(gaps)} intervals within 2 frames of 24000: {gaps}"
print(verdict())
PY
)
  case $verdict in
    ok:*) e2e_log "${verdict#ok: }" ;;
    *) fail "$verdict" ;;
  esac
}

server_check_idle() {
  wait_for 10 no_program_stream ||
    fail "the program's stream still runs on the server 10 s after Stop"
  e2e_log "the stream stopped while idle"
  local before sounds
  before=$(audio_frames)
  click_control $SERVER_PAD_LEFT $SERVER_PAD_TOP $SERVER_PAD_W $SERVER_PAD_H
  wait_for 5 program_stream || fail "Pad 1 did not start the stream again"
  audio_wait_after "$before" 1.0
  sounds=$(audio_sounds "$before")
  [ -n "$sounds" ] || fail "no sound from Pad 1 after the idle close"
  e2e_log "Pad 1 after the idle close: $(head -1 <<<"$sounds")"
}

# The program's own stream: frozen for longer than its queue, the program leaves the server without
# sound; the next pad press must lengthen the queue (standard error says so) and still sound.
server_check_queue_growth() {
  wait_for 5 program_stream || fail "the stream is not open after Pad 1"
  kill -STOP "$E2E_PID"
  sleep 0.3
  kill -CONT "$E2E_PID"
  sleep 0.5
  local before sounds
  before=$(audio_frames)
  click_control $SERVER_PAD_LEFT $SERVER_PAD_TOP $SERVER_PAD_W $SERVER_PAD_H
  wait_for 5 grep -q "its queue grows from" "$E2E_WORK/program.log" ||
    fail "a dropout did not lengthen the server's queue: $(grep '^audio' "$E2E_WORK/program.log")"
  audio_wait_after "$before" 1.0
  sounds=$(audio_sounds "$before")
  [ -n "$sounds" ] || fail "no sound from Pad 1 after the queue grew"
  e2e_log "$(grep -m1 'its queue grows from' "$E2E_WORK/program.log"); Pad 1 then: $(head -1 <<<"$sounds")"
}

server_run() { # kind driver
  server_begin "$1" "$2"
  server_start_program
  server_check_tempo
  server_check_idle
  if [ "$2" = native ]; then server_check_queue_growth; fi
  e2e_quit_program
  e2e_log "passed"
}
