#!/usr/bin/env bash
# End-to-end in a real X server with the desktop's accessibility bus (AT-SPI), as a screen
# reader sees the window: the step grid is a table of 256 named cells; after Tab, arrows and
# Enter the cell under the step cursor has the focus, is checked and says "on"; a slider gives its
# name and its value in its unit (dB), and takes a value set through the bus in that unit as a
# user's change.
# Usage: grid_screen_reader.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin grid_screen_reader "$@"

# The Debian python with its AT-SPI binding, whatever python3 comes first on the PATH.
py=/usr/bin/python3
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || fail "no $launcher (at-spi2-core)"
"$py" -c 'import pyatspi' 2>/dev/null || fail "no pyatspi for $py (python3-pyatspi)"

# A session bus of the run's own, and the accessibility bus the launcher starts on it; both end
# with the script.
bus_pid=
launcher_pid=
stop_buses() {
  local status=$? p
  for p in $launcher_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
  (exit "$status")
  e2e_cleanup
}
trap stop_buses EXIT
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 \
  --print-pid=1 | paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS
"$launcher" --launch-immediately >"$E2E_WORK/launcher.log" 2>&1 &
launcher_pid=$!
# Qt talks to the accessibility bus only when asked to, as when a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# Asks the bus about the window; prints what it found, one fact a line, or fails.
ask() { # check
  "$py" - "$1" <<'PY'
import sys
import time

import pyatspi

check = sys.argv[1]


def find(acc, wanted, depth=0):
    if acc is None or depth > 12:
        return None
    if wanted(acc):
        return acc
    for i in range(acc.childCount):
        found = find(acc.getChildAtIndex(i), wanted, depth + 1)
        if found is not None:
            return found
    return None


app = None
for _ in range(50):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "Rytmora":
            app = a
    if app is not None:
        break
    time.sleep(0.2)
if app is None:
    sys.exit("no application named Rytmora on the accessibility bus")

table = find(app, lambda a: a.getRoleName() == "table")
if table is None:
    sys.exit("no table in the window")
cell = table.getChildAtIndex(1 * 32 + 4)
state = cell.getState()
print("table", table.childCount)
print("cell", cell.getRoleName(), "|", cell.name)
print("checked", state.contains(pyatspi.STATE_CHECKED))
print("focused", state.contains(pyatspi.STATE_FOCUSED))
slider = find(app, lambda a: a.getRoleName() == "slider" and a.name == "Volume of channel 1")
if slider is None:
    sys.exit("no slider named Volume of channel 1")
if check == "set-volume":
    slider.queryValue().currentValue = -6  # in dB, the unit the slider speaks
    time.sleep(0.5)
print("slider", slider.queryValue().currentValue, "|", slider.description)
PY
}

expect_line() { # facts line
  grep -qxF "$2" <<<"$1" || fail "the accessibility bus does not say \"$2\"; it says
$1"
}

e2e_start_program
xdotool windowfocus --sync "$E2E_WID"
sleep 0.3

facts=$(ask start) || fail "asking the accessibility bus failed: $facts"
expect_line "$facts" "table 256"
expect_line "$facts" "cell table cell | Channel 2, 01 KICK 1, step 5 of 32, off"
expect_line "$facts" "checked False"
expect_line "$facts" "slider 0.0 | Volume of channel 1: 0 dB"
e2e_log "the bus sees the grid's 256 cells and the volume slider at 0 dB"

# Tab to the grid (the cursor's frame shows on the first cell), then to row 1, step 4; Enter.
tabs=0
until screenshot tab.png &&
  [ "$(pixel_at tab.png "$GRID_LEFT" "$(grid_cell_y 0)")" = "#000000" ]; do
  tabs=$((tabs + 1))
  [ "$tabs" -le 30 ] || fail "30 Tabs did not bring the step cursor onto the grid"
  xdotool key Tab
  sleep 0.15
done
xdotool key --delay 60 Down Right Right Right Right Return
sleep 0.3
facts=$(ask set-volume) || fail "asking the accessibility bus failed: $facts"
expect_line "$facts" "cell table cell | Channel 2, 01 KICK 1, step 5 of 32, on"
expect_line "$facts" "checked True"
expect_line "$facts" "focused True"
expect_line "$facts" "slider -6.0 | Volume of channel 1: -6 dB"
e2e_log "after Tab, arrows and Enter the focused cell is on; the slider took -6 dB from the bus"

# The value set through the bus is a user's change: Ctrl+Z takes it back.
xdotool key ctrl+z
sleep 0.3
facts=$(ask start) || fail "asking the accessibility bus failed: $facts"
expect_line "$facts" "slider 0.0 | Volume of channel 1: 0 dB"
expect_line "$facts" "checked True"
e2e_log "Ctrl+Z took the slider's change back"

xdotool key ctrl+q
wait_for 5 program_gone || fail "the program is still running after Ctrl+Q"
status=0
wait "$E2E_PID" || status=$?
E2E_PID=
[ "$status" -eq 0 ] || fail "the program exited with status $status after Ctrl+Q"
e2e_log "passed"
