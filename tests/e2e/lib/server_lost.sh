# The sound server goes and comes back while the program runs: sourced by server_lost_*.sh after
# session.sh and server.sh. Each step reads the program's log, where the window's notice of a lost
# output writes a line when the output goes ("audio: output lost (...)") and one when it is back
# ("audio: output back (...)"), and the recording of the null sink's monitor (a new one for every
# server: the recorder ends with its server).
#
# 1. Playing (Snare 2 on every second step, two onsets a second): the server is stopped. The
#    notice must come, a click on the grid must still paint its dot, and once the server is started
#    again the sound must come back by itself, with no click.
# 2. Playing: the null sink is removed and made again; the notice comes (PulseAudio ends the
#    stream; PipeWire moves it) and the sound comes back on the new sink.
#    Then the sink is suspended for 4 s and resumed. The first onset after the resume must come
#    within 1.5 s (a step lasts 0.5 s), and every step after it for 4 s: no silence that lasts as
#    long as the suspension.
# 3. Stopped, the stream closed for idleness: the server is stopped and started again. The notice
#    must come (through SDL, whose idle output holds no connection, at the next pad) and go, and
#    Pad 1 must then sound.
# 4. The program started before its server: the notice from the start, gone once the server is up;
#    Pad 1 then sounds.
# Through SDL's pulseaudio driver (server_lost_pulseaudio_sdl.sh) steps 1 to 3 run, without the
# sink's removal.
# Figures (time from the server answering to the first sound, the onset after a resume) go to the
# test's output.
# shellcheck shell=bash

LOST_GRID_ROW=1

lost_lines() { grep -c "^audio: output lost" "$E2E_WORK/program.log" || true; }
back_lines() { grep -c "^audio: output back" "$E2E_WORK/program.log" || true; }
lost_seen() { [ "$(lost_lines)" -ge "$1" ]; }
back_seen() { [ "$(back_lines)" -ge "$1" ]; }

# Wall-clock seconds, to the millisecond.
now_s() { date +%s.%N; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

lost_stop_server() {
  kill "$E2E_RECORDER_PID" 2>/dev/null || true
  E2E_RECORDER_PID=
  "$E2E_REPO/scripts/sound-server" stop "$E2E_SERVER_DIR"
}

# Starts the server again in the same folder (same socket) and a new recording of its sink.
# Sets LOST_SERVER_AT (when the server answered) and LOST_RECORDING_AT (when the recording began).
lost_start_server() { # kind
  "$E2E_REPO/scripts/sound-server" start "$1" "$E2E_SERVER_DIR" >>"$E2E_WORK/server-start.log" 2>&1 ||
    fail "the $1 server did not start again: $(tail -3 "$E2E_WORK/server-start.log")"
  LOST_SERVER_AT=$(now_s)
  # shellcheck disable=SC1091
  source "$E2E_SERVER_DIR/env"
  lost_new_recording
}

# A new recording of the sink's monitor (PipeWire's monitor records only silence after a suspend,
# for every client: a new recorder hears the sink again). Sets LOST_RECORDING_AT.
lost_new_recording() {
  if [ -n "$E2E_RECORDER_PID" ]; then kill "$E2E_RECORDER_PID" 2>/dev/null || true; fi
  LOST_RECORDINGS=$((${LOST_RECORDINGS:-0} + 1))
  E2E_STREAM=$E2E_WORK/monitor-$LOST_RECORDINGS.raw
  nice -n -15 parec -d "$SOUND_SINK.monitor" --raw --format=float32le --rate=48000 --channels=2 \
    --latency-msec=20 >"$E2E_STREAM" 2>>"$E2E_WORK/parec.log" &
  E2E_RECORDER_PID=$!
  # The recording's first frame, to about 20 ms: its first 10 ms (parec's fragment) are there.
  for _ in $(seq 250); do
    if audio_reached 480; then break; fi
    sleep 0.02
  done
  audio_reached 480 || fail "nothing recorded from $SOUND_SINK.monitor"
  LOST_RECORDING_AT=$(awk -v t="$(now_s)" 'BEGIN { printf "%.3f", t - 0.02 }')
}

# Seconds from the server answering to the first sound in the new recording; fails without one.
lost_time_to_sound() { # what
  local first
  audio_sounds 0 >"$E2E_WORK/sounds.txt"
  first=$(head -1 "$E2E_WORK/sounds.txt" | cut -d' ' -f1)
  [ -n "$first" ] || fail "$1: no sound in $(frames_ms "$(audio_frames)") ms after the server came back"
  awk -v r="$LOST_RECORDING_AT" -v s="$LOST_SERVER_AT" -v f="$first" \
    'BEGIN { printf "%.2f", r - s + f / 48000 }'
}

# The dot of the grid cell the run clicks while the server is gone.
lost_dot_painted() {
  screenshot "$E2E_WORK/lost.png" &&
    [ "$(grid_dots "$E2E_WORK/lost.png" $LOST_GRID_ROW | cut -c5)" = x ]
}

lost_play_click() {
  click_control $SERVER_PLAY_LEFT $SERVER_PLAY_TOP $SERVER_PLAY_W $SERVER_PLAY_H
}

lost_pad_click() {
  click_control $SERVER_PAD_LEFT $SERVER_PAD_TOP $SERVER_PAD_W $SERVER_PAD_H
}

lost_set_up() {
  click_channel_box 0
  local s
  for s in "${SERVER_SNARE_STEPS[@]}"; do click_cell 0 "$s"; done
}

lost_while_playing() { # kind
  local from
  from=$(audio_frames)
  lost_play_click
  audio_wait_after "$from" 1.5
  [ -n "$(audio_sounds "$from")" ] || fail "no sound while playing before the server went"
  local gone_at
  gone_at=$(now_s)
  lost_stop_server
  wait_for 5 lost_seen 1 || fail "the window said nothing within 5 s of the server going"
  e2e_log "playing, server gone: $(grep -m1 '^audio: output lost' "$E2E_WORK/program.log")"
  # The window goes on: a click paints its dot.
  click_cell $LOST_GRID_ROW 4
  wait_for 5 lost_dot_painted ||
    fail "a click on the grid painted no dot while the server was gone"
  click_cell $LOST_GRID_ROW 4
  sleep 1
  lost_start_server "$1"
  wait_for 10 back_seen 1 || fail "the output did not come back within 10 s of the server"
  local back_at
  back_at=$(now_s)
  audio_wait_after 0 3.0
  # A null sink that no client kept busy has rendered up to 2 s of silence ahead when the first
  # stream comes (the program may reconnect before the recorder is there): the sound may lag the
  # reconnection by that much, and is on the step grid from then on.
  e2e_log "playing, server back after $(seconds_between "$gone_at" "$LOST_SERVER_AT") s away (stopping and starting it included): notice gone $(seconds_between "$LOST_SERVER_AT" "$back_at") s after it answered ($(grep -m1 '^audio: output back' "$E2E_WORK/program.log")), first sound $(lost_time_to_sound "playing") s after it answered"
}

lost_suspend() {
  local resumed_at onset delay
  sleep 1
  pactl suspend-sink "$SOUND_SINK" 1 || fail "pactl could not suspend $SOUND_SINK"
  sleep 4
  pactl suspend-sink "$SOUND_SINK" 0 || fail "pactl could not resume $SOUND_SINK"
  resumed_at=$(now_s)
  lost_new_recording
  audio_wait_after 0 4.0
  audio_sounds 0 >"$E2E_WORK/sounds.txt"
  onset=$(head -1 "$E2E_WORK/sounds.txt" | cut -d' ' -f1)
  [ -n "$onset" ] || fail "no sound within 2 s of the sink's resume"
  delay=$(awk -v r="$LOST_RECORDING_AT" -v s="$resumed_at" -v f="$onset" \
    'BEGIN { printf "%.0f", 1000 * (r - s + f / 48000) }')
  # A step lasts 500 ms; a sink just resumed may take a few hundred more to play what it is given.
  awk -v d="$delay" 'BEGIN { exit !(d < 1500) }' ||
    fail "the first sound came $delay ms after the sink's resume, which was suspended for 4 s"
  # And it goes on: every step after it (a gap of more than 1.5 steps is a step missing).
  local gaps
  gaps=$(awk '{ if (NR > 1 && $1 - last > 36000) print $1 - last; last = $1 }' "$E2E_WORK/sounds.txt")
  [ -z "$gaps" ] || fail "steps missing after the sink's resume: gaps of $gaps frames"
  e2e_log "sink suspended 4 s while playing: first onset $delay ms after the resume; notice lines: $(lost_lines) lost, $(back_lines) back"
}

# Playing: the null sink is removed (its module unloaded) and made again. The notice must come,
# and the sound come back by itself on the new sink.
lost_sink_removed() { # kind
  local lost back module
  lost=$(($(lost_lines) + 1))
  back=$(($(back_lines) + 1))
  module=$(pactl list short modules | awk '/module-null-sink/ && /sink_name=rytmora_out/ { print $1; exit }')
  [ -n "$module" ] || fail "no null sink module to remove"
  pactl unload-module "$module" || fail "pactl could not remove the null sink"
  # PulseAudio ends the stream of a sink that goes; PipeWire moves it to its stand-in sink, and
  # back to the new default sink: nothing is lost there.
  if [ "$1" = pulseaudio ]; then
    wait_for 5 lost_seen "$lost" || fail "the window said nothing within 5 s of the sink going"
  fi
  sleep 1
  pactl load-module module-null-sink sink_name="$SOUND_SINK" rate=48000 channels=2 \
    format=float32le >/dev/null || fail "pactl could not make the null sink again"
  pactl set-default-sink "$SOUND_SINK" || true
  LOST_SERVER_AT=$(now_s)
  lost_new_recording
  if [ "$1" = pulseaudio ]; then
    wait_for 10 back_seen "$back" || fail "the output did not come back within 10 s of the sink"
  fi
  audio_wait_after 0 3.0
  e2e_log "playing, sink removed and made again: first sound $(lost_time_to_sound "the sink made again") s after it was there"
}

lost_while_idle() { # kind driver
  lost_play_click
  wait_for 10 no_program_stream || fail "the program's stream still runs 10 s after Stop"
  local lost back
  lost=$(($(lost_lines) + 1))
  back=$(($(back_lines) + 1))
  lost_stop_server
  # Through SDL the idle stream is closed and holds no connection: the next play finds the server
  # gone.
  if [ "$2" != native ]; then lost_pad_click; fi
  wait_for 5 lost_seen "$lost" || fail "the window said nothing within 5 s of the idle server going"
  lost_start_server "$1"
  wait_for 10 back_seen "$back" || fail "the idle output did not come back within 10 s"
  local before sounds
  before=$(audio_frames)
  lost_pad_click
  audio_wait_after "$before" 1.0
  sounds=$(audio_sounds "$before")
  [ -n "$sounds" ] || fail "no sound from Pad 1 after the server came back"
  e2e_log "idle, server back: notice gone, Pad 1 sounds $(frames_ms $(($(cut -d' ' -f1 <<<"$sounds") - before))) ms after the click"
}

lost_start_before_server() { # kind
  e2e_quit_program
  lost_stop_server
  : >"$E2E_WORK/program.log"
  # SDL only through the server's protocol, so that no card is chosen instead.
  RYTMORA_AUDIO=pulse SDL_AUDIODRIVER=pulseaudio "$E2E_PROGRAM" >"$E2E_WORK/program.log" 2>&1 &
  E2E_PID=$!
  E2E_WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Rytmora$' 2>/dev/null |
    head -1) || fail "no window named Rytmora appeared within 20 s"
  window_geometry
  wait_for 10 grid_painted || fail "the step grid was never painted"
  wait_for 5 lost_seen 1 || fail "no notice of a missing server at start"
  e2e_log "started before its server: $(grep -m1 '^audio: output lost' "$E2E_WORK/program.log")"
  lost_start_server "$1"
  wait_for 10 back_seen 1 || fail "the output did not come up within 10 s of the server"
  local before sounds
  before=$(audio_frames)
  lost_pad_click
  audio_wait_after "$before" 1.0
  sounds=$(audio_sounds "$before")
  [ -n "$sounds" ] || fail "no sound from Pad 1 once the server came"
  e2e_log "server started after the program: Pad 1 sounds"
}

lost_run() { # kind [driver]
  server_begin "$1" "${2:-native}"
  server_start_program
  lost_set_up
  lost_while_playing "$1"
  # SDL's pulseaudio driver (2.26) never hears that the server ended its stream: its thread
  # waits for room that never comes (and has crashed there), so a sink that goes is for the
  # program's own stream only.
  if [ "${2:-native}" = native ]; then lost_sink_removed "$1"; fi
  lost_suspend
  lost_while_idle "$1" "${2:-native}"
  # The program's own stream only: SDL's drivers give up a server that is not there at start.
  if [ "${2:-native}" = native ]; then lost_start_before_server "$1"; fi
  e2e_quit_program
  e2e_log "passed"
}
