#!/usr/bin/env bash
# End-to-end in a real X server: start the program, click one grid cell, see its red dot on the
# screen, press "Clear Grid", see the dot gone, then leave through File > Exit.
# Usage: grid_click.sh <path to rytmora>
set -euo pipefail

program=${1:?usage: grid_click.sh <path to rytmora>}
if [ -z "${RYTMORA_E2E_DISPLAY:-}" ]; then
  export RYTMORA_E2E_DISPLAY=1
  exec timeout 55 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
export SDL_AUDIODRIVER=dummy
# The test runner may ask Qt for its offscreen platform; this program needs the X server.
export QT_QPA_PLATFORM=xcb

fail() {
  echo "grid_click: $*" >&2
  exit 1
}

work=$(mktemp -d)
# The program keeps a recovery copy of its session in the state folder; not the user's own.
export XDG_STATE_HOME=$work/state
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$program" >"$work/program.log" 2>&1 &
pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Rytmora$' | head -1) ||
  fail "no window named Rytmora appeared"
[ -n "$wid" ] || fail "no window named Rytmora appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"

# The window's layout, in twips at 15 twips per pixel: a client area of 12540 x 6645 under the
# menu bar, the grid at 2850, 855 with rows 270 apart and 210 high, cells 150 wide.
twips=15
[ "$WIDTH" -eq $((12540 / twips)) ] || fail "window is $WIDTH pixels wide, expected $((12540 / twips))"
client_x=$X
client_y=$((Y + HEIGHT - 6645 / twips))
row=3  # counted from 1
step=5 # counted from 1
dot_x=$((client_x + (2850 + (step - 1) * 150 + 75) / twips))
dot_y=$((client_y + (855 + (row - 1) * 270 + 105) / twips))
clear_x=$((client_x + (4470 + 1305 / 2) / twips))
clear_y=$((client_y + (3150 + 375 / 2) / twips))

# Red pixels in the 11 x 11 square around the dot on a fresh screenshot.
red_pixels() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "11x11+$((dot_x - 5))+$((dot_y - 5))" +repage txt:- |
    grep -c "#FF0000" || true
}
# The row's light grey at the dot's place: the window is on the screen and painted.
painted() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "1x1+$dot_x+$dot_y" +repage txt:- | grep -q "#E0E0E0"
}
# Waits up to 10 s for a condition.
wait_for() {
  for _ in $(seq 50); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}
dot_shown() { [ "$(red_pixels)" -ge 20 ]; }
dot_gone() { [ "$(red_pixels)" -eq 0 ]; }

wait_for painted || fail "the grid row never showed at ($dot_x, $dot_y)"
dot_gone || fail "red on the grid before any click"

xdotool mousemove --sync "$dot_x" "$dot_y" click 1
wait_for dot_shown || fail "no red dot after clicking step $step of row $row at ($dot_x, $dot_y)"
echo "grid_click: red dot shown ($(red_pixels) red pixels) after clicking step $step of row $row"

xdotool mousemove --sync "$clear_x" "$clear_y" click 1
wait_for dot_gone || fail "the red dot is still there after Clear Grid"
echo "grid_click: dot gone after Clear Grid"

# File > Exit ends the program at once, asking nothing.
xdotool mousemove --sync "$((X + 12))" "$((Y + (HEIGHT - 6645 / twips) / 2))" click 1
sleep 0.5
xdotool key Up Return
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the program is still running after File > Exit"; fi
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program exited with status $status: $(cat "$work/program.log")"
echo "grid_click: passed"
