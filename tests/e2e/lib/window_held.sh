# The window thread held up while the program plays, and Play after the idle close, heard through a
# private sound server (sourced by window_held_*.sh after session.sh and server.sh). What a listener
# hears must not wait for the window: the beat goes on while the window thread is stopped.
#
# The pattern: all eight channels on, every step set, at 200 BPM (a step is 150 ms, 7200 frames of
# the sink). Rows 3 and 7 get sounds shorter than a step in place of the open hi-hat and the crash,
# so every step sounds the same mix and ends in silence before the next (lib/onsets.py finds each
# onset to the frame from that). The runs:
# - Play; the window thread stopped by tests/tools/hold_thread for 0.1 s, 0.5 s and 2 s, 3 s apart;
#   then the File menu, the first open dialog and the export dialog opened and closed; Stop. Every onset within a frame of one grid of 7200 frames, none missing or doubled, as many
#   as the time played holds. A dropout of the server may cut a step's start (its onset is then
#   found from where the sound resumed) but may not move it.
# - Three times: wait for the stream to close after Stop, and for 5 s of silence; Play for 2.5 s;
#   Stop. The first onset within a frame of the grid of the onsets that follow it.
# - The program never says "timing:" on standard error: none of its steps sounded late.
# All figures are printed before the script fails, so one run shows every check that failed.
# shellcheck shell=bash

HELD_STEP_FRAMES=7200
# Row: kit sound. The defaults there (Op. HH, 413 ms; Crash, 697 ms) outlast a step, and a voice
# still sounding lets the next step pass.
declare -A HELD_SOUNDS=([3]=17 [7]=4) # Tamb. (54 ms), Snare 1 (109 ms)
HELD_STALLS_MS=(100 500 2000)
HELD_STALL_GAP_S=3
HELD_STARTS=3
HELD_SILENCE_S=5
HELD_TOOL=
HELD_FAILURES=()
HELD_LAST_STOP=
HELD_TIMING_SEEN=0

held_play_click() {
  click_control $SERVER_PLAY_LEFT $SERVER_PLAY_TOP $SERVER_PLAY_W $SERVER_PLAY_H
}

# Every channel on with every step set, the short sounds in place, the tempo at its fastest; the
# grid on the screen must show all 256 dots.
held_set_up() {
  local row
  for row in 0 1 2 3 4 5 6 7; do click_channel_box "$row"; done
  for row in 0 1 2 3 4 5 6 7; do click_cells "$row" $(seq 0 31); done
  for row in "${!HELD_SOUNDS[@]}"; do choose_sound "$row" "${HELD_SOUNDS[$row]}"; done
  tempo_to_right_end
  # A slow build may still be working through the clicks.
  wait_for 10 held_grid_full ||
    fail "the grid does not show every step set after clicking them all:
$(grid_dots grid.png 0 1 2 3 4 5 6 7)"
  e2e_log "all eight channels on with all 32 steps set, 200 BPM"
}

held_grid_full() {
  local rows
  screenshot grid.png || return 1
  rows=$(grid_dots grid.png 0 1 2 3 4 5 6 7)
  ! grep -qv '^x\{32\}$' <<<"$rows"
}

# Fails the run later (so that every figure is printed first) unless the program kept quiet about
# late sounds since the last call.
held_check_timing_lines() { # what
  local lines
  lines=$(grep '^timing:' "$E2E_WORK/program.log" || true)
  local count=0
  [ -z "$lines" ] || count=$(wc -l <<<"$lines")
  if [ "$count" -gt "$HELD_TIMING_SEEN" ]; then
    local new
    new=$(tail -n $((count - HELD_TIMING_SEEN)) <<<"$lines")
    e2e_log "the program printed after $1: $new"
    HELD_FAILURES+=("$1: the program printed \"$new\"")
  fi
  HELD_TIMING_SEEN=$count
}

# Runs lib/onsets.py on the recording, prints its figures, and keeps its failures.
held_judge() { # what args...
  local what=$1 status=0
  shift
  python3 "$(dirname "${BASH_SOURCE[0]}")/onsets.py" "$E2E_STREAM" "$HELD_STEP_FRAMES" "$@" \
    >"$E2E_WORK/judged.txt" 2>&1 || status=$?
  sed 's/^/  /' "$E2E_WORK/judged.txt"
  [ "$status" -ne 2 ] ||
    fail "$what: the recording does not hold the steps ($(tail -1 "$E2E_WORK/judged.txt"))"
  local line found=0
  while IFS= read -r line; do
    HELD_FAILURES+=("$what: ${line#FAIL: }")
    found=1
  done < <(grep '^FAIL: ' "$E2E_WORK/judged.txt")
  if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then
    HELD_FAILURES+=("$what: onsets.py ended with status $status")
  fi
}

held_check_stalls() {
  local play stop ms frame held marks=()
  play=$(audio_frames)
  held_play_click
  sleep "$HELD_STALL_GAP_S"
  for ms in "${HELD_STALLS_MS[@]}"; do
    frame=$(audio_frames)
    held=$("$HELD_TOOL" "$E2E_PID" "$ms") || fail "could not hold the window thread for $ms ms"
    e2e_log "window thread held for $held ms at frame $frame"
    marks+=("after the $(awk -v m="$ms" 'BEGIN { print m / 1000 }') s stall (held $held ms)=$frame")
    sleep "$HELD_STALL_GAP_S"
  done
  held_open_dialogs marks
  stop=$(audio_frames)
  held_play_click
  audio_wait_after "$stop" 0.5
  e2e_log "Play to Stop with the window thread held three times and dialogs open, frames $play to $stop:"
  held_judge "held window" stalls "$play" "$stop" "${marks[@]}"
  held_check_timing_lines "the held window's play"
  HELD_LAST_STOP=$(date +%s.%N)
}

# While the pattern plays: the File menu, the first open dialog of the run and the export dialog,
# each open for a while and closed with Escape. Frames where each opened go into the marks.
held_open_dialogs() { # name of the marks array
  local -n held_marks=$1
  xdotool windowfocus --sync "$E2E_WID"
  sleep 0.3
  held_marks+=("the File menu open=$(audio_frames)")
  xdotool key alt+f
  wait_for 5 popup_open || fail "Alt+F opened no menu while playing"
  sleep 1.5
  xdotool key Escape
  wait_for 5 popup_closed || fail "the File menu did not close on Escape"
  local title key
  for title in "Open Rytmora Files:ctrl+o" "Export Mix:ctrl+e"; do
    key=${title##*:}
    title=${title%:*}
    xdotool windowfocus --sync "$E2E_WID"
    held_marks+=("the $title dialog open=$(audio_frames)")
    xdotool key "$key"
    wait_for 10 dialog_shown "$title" || fail "${key} opened no \"$title\" dialog while playing"
    sleep 2
    xdotool key Escape
    wait_for 5 dialog_gone "$title" || fail "the \"$title\" dialog did not close on Escape"
    e2e_log "the $title dialog was open for 2 s while playing"
  done
  sleep 1
}

held_check_starts() {
  local n play stop runs=() wait
  for n in $(seq "$HELD_STARTS"); do
    wait_for 10 no_program_stream ||
      fail "the program's stream is still open on the server 10 s after Stop"
    wait=$(awk -v t="$HELD_LAST_STOP" -v s="$HELD_SILENCE_S" -v now="$(date +%s.%N)" \
      'BEGIN { w = t + s + 0.3 - now; printf "%.3f", (w > 0 ? w : 0) }')
    sleep "$wait"
    play=$(audio_frames)
    held_play_click
    sleep 2.5
    stop=$(audio_frames)
    held_play_click
    HELD_LAST_STOP=$(date +%s.%N)
    audio_wait_after "$stop" 0.5
    runs+=("$play:$stop")
    held_check_timing_lines "Play $n after the idle close"
  done
  e2e_log "Play after the idle close and $HELD_SILENCE_S s of silence, $HELD_STARTS times:"
  held_judge "after silence" starts $((HELD_SILENCE_S * 48000)) "${runs[@]}"
}

held_run() { # kind
  [ -x "$HELD_TOOL" ] || fail "no hold_thread at \"$HELD_TOOL\" (second argument)"
  server_begin "$1" native
  server_start_program
  held_set_up
  held_check_stalls
  held_check_starts
  e2e_quit_program
  held_check_timing_lines "Exit"
  if [ ${#HELD_FAILURES[@]} -gt 0 ]; then
    local summary
    summary=$(printf '\n  %s' "${HELD_FAILURES[@]}")
    fail "${#HELD_FAILURES[@]} checks failed:$summary"
  fi
  e2e_log "passed"
}
