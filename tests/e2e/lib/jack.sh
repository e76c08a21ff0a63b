# A private JACK server (the dummy driver, no sound card, no realtime) and the tests' own clients
# for the jack_* end-to-end scripts (sourced after session.sh): a recorder of the program's master
# pair and MIDI output, and a sender of MIDI into the program, fed through a pipe: each line
# written to fd 3 is one event, or "wait <cycles>".
# shellcheck shell=bash

JACK_SERVER_PID=
JACK_RECORDER_PID=
JACK_SENDER_PID=
JACK_RECORDER=
JACK_PERIOD=256
JACK_RATE=48000

jack_exit() {
  local status=$?
  exec 3>&- 2>/dev/null || true
  if [ -n "$E2E_PID" ]; then kill "$E2E_PID" 2>/dev/null || true; fi
  if [ -n "$JACK_RECORDER_PID" ]; then kill "$JACK_RECORDER_PID" 2>/dev/null || true; fi
  if [ -n "$JACK_SENDER_PID" ]; then kill "$JACK_SENDER_PID" 2>/dev/null || true; fi
  if [ -n "$JACK_SERVER_PID" ]; then
    # Gone before the next run starts a server of the same name.
    kill "$JACK_SERVER_PID" 2>/dev/null || true
    wait "$JACK_SERVER_PID" 2>/dev/null || true
  fi
  (exit "$status")
  e2e_cleanup
}

jack_server_up() { jack_lsp >/dev/null 2>&1; }

# Starts the server under the script's own name (JACK_CLIENT_TIMEOUT, in ms, for clients slower
# than the default allows); the program and the tools find it through
# JACK_DEFAULT_SERVER. A fixed name lets a server killed outright leave at most one entry in JACK's
# registry of servers (it holds eight, and a dead server's entry is taken back only by its name).
# A registry full of servers that are all gone is cleared, once, and the start tried again.
jack_start_server() {
  export JACK_DEFAULT_SERVER=${JACK_DEFAULT_SERVER:-rytmora-$E2E_NAME}
  export JACK_NO_AUDIO_RESERVATION=1
  local try
  for try in 1 2; do
    # shellcheck disable=SC2086 # an optional client timeout: "-t <ms>"
    jackd --no-realtime -S ${JACK_CLIENT_TIMEOUT:+-t $JACK_CLIENT_TIMEOUT} \
      -n "$JACK_DEFAULT_SERVER" -d dummy -r "$JACK_RATE" -p "$JACK_PERIOD" \
      >>"$E2E_WORK/jackd.log" 2>&1 &
    JACK_SERVER_PID=$!
    wait_for 10 jack_server_up && return 0
    if [ "$try" = 1 ] && grep -q "Too many servers" "$E2E_WORK/jackd.log" &&
      ! pgrep -x jackd >/dev/null; then
      e2e_log "JACK's registry held only servers that are gone: cleared"
      rm -rf /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]* /dev/shm/jack_sem.* /dev/shm/jack_db-* || true
      sleep 1
      continue
    fi
    break
  done
  fail "the JACK server did not start: $(tail -3 "$E2E_WORK/jackd.log")"
}

jack_begin() { # recorder
  JACK_RECORDER=$(readlink -f "$1")
  [ -x "$JACK_RECORDER" ] || fail "no recorder at $1"
  trap jack_exit EXIT
  jack_start_server
  mkfifo "$E2E_WORK/send.fifo"
  "$JACK_RECORDER" record rec "$E2E_WORK/rec" </dev/null >"$E2E_WORK/recorder.log" 2>&1 &
  JACK_RECORDER_PID=$!
  "$JACK_RECORDER" send send "$E2E_WORK/send" <"$E2E_WORK/send.fifo" >"$E2E_WORK/sender.log" 2>&1 &
  JACK_SENDER_PID=$!
  exec 3>"$E2E_WORK/send.fifo"
  wait_for 5 test -s "$E2E_WORK/rec.start" || fail "the recorder did not start"
  wait_for 5 test -s "$E2E_WORK/send.start" || fail "the sender did not start"
  E2E_STREAM=$E2E_WORK/rec.raw
}

# The recording's rate, for audio.sh's helpers.
audio_rate() { echo "$JACK_RATE"; }

jack_start_program() {
  : >"$E2E_WORK/program.log"
  RYTMORA_AUDIO=jack "$E2E_PROGRAM" >"$E2E_WORK/program.log" 2>&1 &
  E2E_PID=$!
  E2E_WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Rytmora$' 2>/dev/null |
    head -1) || fail "no window named Rytmora appeared within 20 s"
  [ -n "$E2E_WID" ] || fail "no window named Rytmora appeared within 20 s"
  window_geometry
  wait_for 10 grid_painted || fail "the step grid was never painted"
  wait_for 5 grep -q "^audio: driver jack, $JACK_RATE Hz" "$E2E_WORK/program.log" ||
    fail "the program does not play through JACK"
  e2e_log "$(grep -m1 '^audio:' "$E2E_WORK/program.log")"
}

jack_connect_all() {
  local pair
  for pair in "rytmora:master_left rec:in_left" "rytmora:master_right rec:in_right" \
    "send:midi_out rytmora:midi_in" "rytmora:midi_out rec:midi_in"; do
    # shellcheck disable=SC2086 # two port names
    jack_connect $pair || fail "cannot connect $pair"
  done
}

# Frames recorded so far.
jack_recorded() { audio_frames; }
# The server's frame time of recording frame 0.
jack_start_frame() { cat "$E2E_WORK/rec.start"; }
