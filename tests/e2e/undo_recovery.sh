#!/usr/bin/env bash
# End-to-end in a real X server: set three steps, Clear Grid, Ctrl+Z brings the three dots back,
# Ctrl+Shift+Z clears them again (and Ctrl+Y likewise). Then set one step, kill the program with
# SIGKILL after 6 s, start it again: the grid starts empty, File > Recover Last Session brings the
# step back, and Ctrl+Z takes the recovery back.
# Usage: undo_recovery.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin undo_recovery "$@"
export XDG_STATE_HOME=$E2E_WORK/state

CLEAR_GRID=(4470 3150 1305 375)

# The grid as grid_dots shows it for all eight rows, with the given "row step" cells set.
grid_with() {
  local row step line
  for row in 0 1 2 3 4 5 6 7; do
    line=
    for step in $(seq 0 31); do
      if printf '%s\n' "$@" | grep -qx "$row $step"; then line+=x; else line+=.; fi
    done
    echo "$line"
  done
}
grid_now() {
  screenshot grid.png && grid_dots grid.png 0 1 2 3 4 5 6 7
}
grid_is() { # expected
  [ "$(grid_now)" = "$1" ]
}
expect_grid() { # what expected
  wait_for 3 grid_is "$2" || fail "$1: the grid shows
$(grid_now)
expected
$2"
}
press() { # keys
  xdotool key --clearmodifiers "$1"
  sleep 0.2
}

e2e_start_program

cells=("0 2" "3 10" "6 25")
for cell in "${cells[@]}"; do
  read -r row step <<<"$cell"
  click_cell "$row" "$step"
done
three=$(grid_with "${cells[@]}")
empty=$(grid_with)
expect_grid "after setting three steps" "$three"
click_control "${CLEAR_GRID[@]}"
expect_grid "after Clear Grid" "$empty"

press ctrl+z
expect_grid "after Ctrl+Z" "$three"
e2e_log "Ctrl+Z brought the three dots back"
press ctrl+shift+z
expect_grid "after Ctrl+Shift+Z" "$empty"
e2e_log "Ctrl+Shift+Z cleared them again"
press ctrl+z
expect_grid "after Ctrl+Z again" "$three"
press ctrl+y
expect_grid "after Ctrl+Y" "$empty"

click_cell 4 7
one=$(grid_with "4 7")
expect_grid "after setting one step" "$one"
sleep 6
kill -KILL "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PID=
wait "$E2E_PACER_PID" 2>/dev/null || true
E2E_PACER_PID=
copy=$XDG_STATE_HOME/rytmora/session.recovery
[ -s "$copy" ] || fail "no recovery copy at $copy 6 s after the last edit"
e2e_log "killed 6 s after the edit; the recovery copy holds $(stat -c %s "$copy") bytes"

e2e_start_program
expect_grid "after starting again" "$empty"
menu_choose "Recover Last Session"
expect_grid "after Recover Last Session" "$one"
e2e_log "Recover Last Session brought the step back"
press ctrl+z
expect_grid "after undoing the recovery" "$empty"

e2e_quit_program
e2e_log "passed"
