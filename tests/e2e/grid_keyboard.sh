#!/usr/bin/env bash
# End-to-end in a real X server, by keyboard alone: Tab reaches the step grid and shows its step
# cursor; arrows and Enter set steps; the Edit > Pattern keys fill, copy, paste, shift, reverse
# and clear rows, Ctrl+Z takes one tool back; Ctrl+S saves the pattern through Qt's own file
# dialog, and the file holds exactly the steps built. A click on the grid shows no cursor.
# Usage: grid_keyboard.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin grid_keyboard "$@"

# The left edge of a cell, half-way down its row: black where the step cursor frames it.
cursor_at() { # shot row step
  [ "$(pixel_at "$1" $((GRID_LEFT + 150 * $3)) "$(grid_cell_y "$2")")" = "#000000" ]
}
# Black pixels on the grid: the cursor's frame, or nothing.
black_on_grid() { # shot
  local x y w h
  x=$((CLIENT_X + $(px "$GRID_LEFT") - 2))
  y=$((CLIENT_Y + $(px "$GRID_TOP") - 2))
  w=$(($(px $((150 * 32))) + 4))
  h=$(($(px $((270 * 8))) + 4))
  convert "$1" -crop "${w}x${h}+$x+$y" +repage -depth 8 txt:- | grep -c '#000000' || true
}
keys() {
  xdotool key --delay 60 "$@"
  sleep 0.3
}
grid_now() {
  screenshot grid.png && grid_dots grid.png 0 1 2 3
}
grid_is() { # expected
  [ "$(grid_now)" = "$1" ]
}
row_of() { # steps...: a grid_dots line
  local line="" s
  for s in $(seq 0 31); do
    if printf '%s\n' "$@" | grep -qx "$s"; then line+=x; else line+=.; fi
  done
  echo "$line"
}

e2e_start_program
xdotool windowfocus --sync "$E2E_WID"
sleep 0.3
screenshot start.png
[ "$(black_on_grid start.png)" -eq 0 ] || fail "black on the grid before it had the focus"

# Tab from nothing focused: the channels' choosers and boxes, then the grid.
tabs=0
until screenshot tab.png && cursor_at tab.png 0 0; do
  tabs=$((tabs + 1))
  [ "$tabs" -le 30 ] || fail "30 Tabs did not bring the step cursor onto the grid"
  xdotool key Tab
  sleep 0.15
done
e2e_log "Tab $tabs times: the step cursor shows on the grid's first cell"

# Row 0: its first step, then every eighth (Ctrl+8); row 2, the closed hi-hat: every other
# step (Ctrl+2). Row 0 copied (Ctrl+C) onto row 1 (Ctrl+V), shifted
# right (Ctrl+Right), taken back (Ctrl+Z), cleared (Ctrl+Delete). Row 3: step 5 set with the
# arrows, then reversed (Ctrl+Shift+R) to step 26.
keys Return ctrl+8
keys Down Down ctrl+2
keys Up Up ctrl+c Down ctrl+v
wait_for 10 grid_is "$(row_of 0 8 16 24; row_of 0 8 16 24; row_of $(seq 0 2 30); row_of)" ||
  fail "after fill, copy and paste the grid shows
$(grid_now)"
keys ctrl+Right
wait_for 10 grid_is "$(row_of 0 8 16 24; row_of 1 9 17 25; row_of $(seq 0 2 30); row_of)" ||
  fail "Ctrl+Right did not shift row 1:
$(grid_now)"
keys ctrl+z
wait_for 10 grid_is "$(row_of 0 8 16 24; row_of 0 8 16 24; row_of $(seq 0 2 30); row_of)" ||
  fail "Ctrl+Z did not take the shift back:
$(grid_now)"
keys ctrl+Delete
keys Down Down Home Right Right Right Right Right Return
screenshot cursor.png
cursor_at cursor.png 3 5 || fail "the step cursor is not on row 3, step 5"
keys ctrl+shift+r
want="$(row_of 0 8 16 24; row_of; row_of $(seq 0 2 30); row_of 26)"
wait_for 10 grid_is "$want" || fail "the grid built by keys is
$(grid_now)
expected
$want"
e2e_log "built by keys: $(grid_now | tr '\n' ' ')"

# Ctrl+S: Save Pattern As..., the name typed into the dialog.
xdotool key ctrl+s
file_dialog_enter "Save As" "$E2E_WORK/keys"
wait_for 5 test -s "$E2E_WORK/keys.drm" || fail "no $E2E_WORK/keys.drm after saving by keys"
stored=$(python3 - "$E2E_WORK/keys.drm" <<'PY'
import struct, sys

data = open(sys.argv[1], "rb").read()
at = 0


def take(fmt):
    global at
    values = struct.unpack_from("<" + fmt, data, at)
    at += struct.calcsize("<" + fmt)
    return values


def counted():
    global at
    (n,) = take("h")
    at += n
    return data[at - n : at]


(n,) = take("i")
at += n
take("h")  # tempo
for row in range(8):
    counted()
    take("hh")
    xs = take("32h")
    on = take("32h")
    counted()
    take("h3i")
    for step in range(32):
        if on[step]:
            print(row, step, xs[step])
take("21h")
if at != len(data):
    print("trailing", len(data) - at)
PY
)
want_stored=$(
  for s in 0 8 16 24; do echo "0 $s $((150 * s + 75))"; done
  for s in $(seq 0 2 30); do echo "2 $s $((150 * s + 75))"; done
  echo "3 26 $((150 * 26 + 75))"
)
[ "$stored" = "$want_stored" ] || fail "keys.drm holds the steps (row step x)
$stored
expected
$want_stored"
e2e_log "saved by keys: $(wc -l <<<"$stored") steps, each at its cell's centre"

# A click on the grid does what it always did and shows no cursor.
wait_for 5 popup_closed || fail "a window is still open over the main window"
click_cell 5 3
sleep 0.3
screenshot clicked.png
[ "$(grid_dots clicked.png 5)" = "$(row_of 3)" ] || fail "the click did not set row 5, step 3"
[ "$(black_on_grid clicked.png)" -eq 0 ] || fail "a cursor shows on the grid after a click"
e2e_log "a click set its step and showed no cursor"

xdotool key ctrl+q
wait_for 5 program_gone || fail "the program is still running after Ctrl+Q"
status=0
wait "$E2E_PID" || status=$?
E2E_PID=
[ "$status" -eq 0 ] || fail "the program exited with status $status after Ctrl+Q"
e2e_log "passed"
