# The sound server stops answering (SIGSTOP of the private server's processes) and goes on
# (SIGCONT): sourced by server_stall_*.sh after session.sh, server.sh and server_lost.sh.
#
# 1. Playing (Snare 2 on every second step): the server is stopped for 5 s. The window's notice
#    ("audio: output lost") must come while it is stopped, and after SIGCONT the sound must come
#    back by itself, with no click, within 2 s.
# 2. After a dropout of the program's own (its queue wants to grow at the next Stop): the server is
#    stopped, Stop is clicked and then a grid cell: the window must paint the cell's dot while
#    the server is still stopped (the window thread never waits for the server).
# 3. A program started while the server is stopped shows its window (within 5 s here; the figure
#    goes to the output) and the notice; once the server goes on, Pad 1 sounds.
# shellcheck shell=bash

STALL_PIDS=
# How long the server stays stopped while playing (STALL_SECONDS: 1, 5 and 20 were measured).
STALL_SECONDS=${STALL_SECONDS:-5}

# The server's own processes only (pulseaudio; pipewire and pipewire-pulse): the session bus
# and the session manager started beside them are no sound server.
stall_stop_server() {
  local p
  STALL_PIDS=
  for p in $SOUND_SERVER_PIDS; do
    case $(cat "/proc/$p/comm" 2>/dev/null) in
      pulseaudio | pipewire | pipewire-pulse) STALL_PIDS="$STALL_PIDS $p" ;;
    esac
  done
  [ -n "$STALL_PIDS" ] || fail "no sound server process among $SOUND_SERVER_PIDS"
  # shellcheck disable=SC2086
  kill -STOP $STALL_PIDS
}

stall_go_on() {
  # shellcheck disable=SC2086
  [ -z "$STALL_PIDS" ] || kill -CONT $STALL_PIDS 2>/dev/null || true
  STALL_PIDS=
}

stall_exit() {
  local status=$?
  stall_go_on
  (exit "$status")
  server_exit
}

# Seconds since `from`, to the millisecond.
stall_since() { awk -v a="$1" -v b="$(now_s)" 'BEGIN { printf "%.2f", b - a }'; }

stall_while_playing() {
  local from lost
  from=$(audio_frames)
  lost_play_click
  audio_wait_after "$from" 1.5
  [ -n "$(audio_sounds "$from")" ] || fail "no sound while playing before the stall"
  lost=$(($(lost_lines) + 1))
  local stopped_at
  stopped_at=$(now_s)
  stall_stop_server
  wait_for "$((STALL_SECONDS < 4 ? 4 : STALL_SECONDS))" lost_seen "$lost" ||
    { stall_go_on; fail "no notice within 4 s of the server stopping"; }
  local notice_after
  notice_after=$(stall_since "$stopped_at")
  sleep "$(awk -v t="$notice_after" -v s="$STALL_SECONDS" 'BEGIN { d = s - t; print (d > 0 ? d : 0) }')"
  stall_go_on
  LOST_SERVER_AT=$(now_s)
  lost_new_recording
  audio_wait_after 0 3.0
  local back
  back=$(lost_time_to_sound "after a $STALL_SECONDS s stall")
  awk -v b="$back" 'BEGIN { exit !(b <= 2.0) }' ||
    fail "the sound came back $back s after the server went on (at most 2 s)"
  e2e_log "playing, server stopped $STALL_SECONDS s: notice after $notice_after s ($(grep '^audio: output lost' "$E2E_WORK/program.log" | tail -1)), sound back $back s after SIGCONT"
  lost_play_click
}

stall_window_answers() {
  wait_for 10 no_program_stream || true
  # A dropout of the program's own: the queue asks to grow at the next Play or Stop.
  lost_play_click
  sleep 1.5
  kill -STOP "$E2E_PID"
  sleep 0.3
  kill -CONT "$E2E_PID"
  sleep 0.5
  stall_stop_server
  local clicked_at painted
  lost_play_click
  clicked_at=$(now_s)
  click_cell $LOST_GRID_ROW 6
  if wait_for 5 stall_dot_painted; then painted=$(stall_since "$clicked_at"); else painted=; fi
  stall_go_on
  [ -n "$painted" ] || fail "Stop and a grid click while the server was stopped: no dot painted within 5 s"
  click_cell $LOST_GRID_ROW 6
  e2e_log "server stopped after a dropout: Stop then a grid click painted $painted s after Stop (screenshots included)"
}

stall_dot_painted() {
  screenshot "$E2E_WORK/stall.png" &&
    [ "$(grid_dots "$E2E_WORK/stall.png" $LOST_GRID_ROW | cut -c7)" = x ]
}

stall_start_program() {
  e2e_quit_program
  : >"$E2E_WORK/program.log"
  stall_stop_server
  local started_at shown
  started_at=$(now_s)
  "$E2E_PROGRAM" >"$E2E_WORK/program.log" 2>&1 &
  E2E_PID=$!
  E2E_WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Rytmora$' 2>/dev/null |
    head -1) || true
  shown=$(stall_since "$started_at")
  if [ -z "$E2E_WID" ]; then
    stall_go_on
    fail "a program started while the server was stopped showed no window within 20 s"
  fi
  wait_for 5 lost_seen 1 || { stall_go_on; fail "no notice at start while the server was stopped"; }
  stall_go_on
  awk -v s="$shown" 'BEGIN { exit !(s <= 5.0) }' ||
    fail "a program started while the server was stopped showed its window after $shown s"
  window_geometry
  wait_for 10 grid_painted || fail "the step grid was never painted"
  wait_for 10 back_seen 1 || fail "the output did not come back within 10 s of the server going on"
  local before sounds
  before=$(audio_frames)
  lost_pad_click
  audio_wait_after "$before" 1.0
  sounds=$(audio_sounds "$before")
  [ -n "$sounds" ] || fail "no sound from Pad 1 after the server went on"
  e2e_log "started while the server was stopped: window after $shown s, $(grep -m1 '^audio: output lost' "$E2E_WORK/program.log"); Pad 1 sounds once it goes on"
}

stall_run() { # kind
  server_begin "$1" native
  trap stall_exit EXIT
  server_start_program
  lost_set_up
  stall_while_playing
  stall_window_answers
  stall_start_program
  e2e_quit_program
  e2e_log "passed"
}
