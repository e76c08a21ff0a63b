#!/usr/bin/env bash
# End-to-end in a real X server with SDL's disk audio driver, by keyboard alone after a few
# clicks: key 1 plays Pad 1's kick, a held key plays its pad once; with the grid focused Space
# starts and stops Play, and so it does from a focused check box, as Ctrl+Space does;
# Ctrl+O opens the open dialog, Alt+F the File menu, and Ctrl+Q ends the program.
# Usage: keyboard.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin keyboard "$@"

# Fails unless the output from a frame on holds exactly the given number of sounds; SOUNDS
# becomes them.
expect_sounds() { # from count what
  local found
  SOUNDS=$(audio_sounds "$1")
  found=0
  [ -n "$SOUNDS" ] && found=$(wc -l <<<"$SOUNDS")
  [ "$found" -eq "$2" ] || fail "$3: $found sounds in the output, expected $2${SOUNDS:+:
$SOUNDS}"
}

# Presses a key (xdotool's names) and waits until the output holds a second after it.
key_and_listen() { # keys...
  local before
  before=$(audio_frames)
  xdotool key "$@"
  audio_wait_after "$before" 1.0
  FROM=$before
}

e2e_start_program
# Without a window manager the window gets the keyboard only when given it.
xdotool windowfocus --sync "$E2E_WID"
sleep 0.3

# Nothing has the focus yet: key 1 plays Pad 1, the kick (a low sound).
key_and_listen 1
expect_sounds "$FROM" 1 "key 1"
read -r _ _ _ centroid <<<"$SOUNDS"
[ "$centroid" -lt 500 ] || fail "key 1 played a sound centred at $centroid Hz, not the kick"
e2e_log "key 1 played Pad 1 (centroid $centroid Hz)"

# Held for a second: the keyboard repeats the key, the pad plays once.
before=$(audio_frames)
xdotool keydown 2
sleep 1.0
xdotool keyup 2
audio_wait_after "$(audio_frames)" 0.5
expect_sounds "$before" 1 "key 2 held for a second"
e2e_log "key 2 held: one sound"

# Channel 0 on with every fourth step; the last click leaves the focus on the grid.
click_channel_box 0
for s in 0 4 8 12 16 20 24 28; do click_cell 0 "$s"; done
sleep 0.3

# Space plays: the set steps sound 0.25 s after it and each second after. The second Space goes
# out 1.75 s after the first, half-way between two steps.
play_frame=$(audio_frames)
xdotool key space
play_time=$(date +%s.%N)
sleep "$(awk -v t="$play_time" -v now="$(date +%s.%N)" 'BEGIN { printf "%.3f", t + 1.75 - now }')"
stop_frame=$(audio_frames)
xdotool key space
audio_wait_after "$stop_frame" 1.0
expect_sounds "$play_frame" 2 "Space, 1.75 s, Space"
while read -r onset _; do
  [ "$onset" -lt "$stop_frame" ] || fail "a step sounded after the second Space (frame $onset)"
done <<<"$SOUNDS"
e2e_log "Space started Play and stopped it: $(wc -l <<<"$SOUNDS") steps sounded"

# Getting Started's path: tick a box (it keeps the focus), then Space. Space plays and stops from
# the focused check box and leaves its tick alone; Ctrl+Space does the same.
click_channel_box 1
for keys in space ctrl+space; do
  play_frame=$(audio_frames)
  xdotool key "$keys"
  play_time=$(date +%s.%N)
  sleep "$(awk -v t="$play_time" -v now="$(date +%s.%N)" 'BEGIN { printf "%.3f", t + 0.75 - now }')"
  stop_frame=$(audio_frames)
  xdotool key "$keys"
  audio_wait_after "$stop_frame" 1.0
  expect_sounds "$play_frame" 1 "$keys, 0.75 s, $keys on a focused check box"
done
e2e_log "Space and Ctrl+Space played and stopped from a focused check box"

# Ctrl+O: the open dialog; Escape closes it.
xdotool key ctrl+o
wait_for 10 dialog_shown "Open Rytmora Files" || fail "Ctrl+O opened no \"Open Rytmora Files\" dialog"
sleep 0.5
xdotool key Escape
wait_for 5 dialog_gone "Open Rytmora Files" || fail "the open dialog did not close on Escape"
e2e_log "Ctrl+O opened the open dialog"

# Alt+F: the File menu.
wait_for 5 popup_closed || fail "a window is still open over the main window"
xdotool windowfocus --sync "$E2E_WID"
sleep 0.3
xdotool key alt+f
wait_for 5 popup_open || fail "Alt+F opened no menu"
xdotool key Escape
wait_for 5 popup_closed || fail "the File menu did not close on Escape"
e2e_log "Alt+F opened the File menu"

# Ctrl+Q: Exit.
xdotool key ctrl+q
wait_for 5 program_gone || fail "the program is still running after Ctrl+Q"
status=0
wait "$E2E_PID" || status=$?
E2E_PID=
[ "$status" -eq 0 ] || fail "the program exited with status $status after Ctrl+Q"
e2e_log "passed"
