#!/usr/bin/env bash
# End-to-end in a real X server: a double click on a grid cell sets its step once and a triple
# click sets and clears it; a 26-byte song claiming 16384 entries is refused with a message; a song
# of 32768 list entries opens through File > Open Song, and the
# window answers the next click straight away instead of freezing while its list fills.
# Usage: song_list.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin song_list "$@"

row_now() { # row
  screenshot row.png && grid_dots row.png "$1"
}
row_is() { # row expected
  [ "$(row_now "$1")" = "$2" ]
}
# A row of 32 cells with the given steps set.
row_with() {
  local line="" s
  for s in $(seq 0 31); do
    if printf '%s\n' "$@" | grep -qx "$s"; then line+=x; else line+=.; fi
  done
  echo "$line"
}
# Several presses of the left button at a cell, 80 ms apart: within the double-click time.
clicks_at_cell() { # row step count
  screen_point "$(grid_cell_x "$2")" "$(grid_cell_y "$1")"
  pointer_to "$SX" "$SY"
  xdotool click --repeat "$3" --delay 80 1
  sleep 0.3
}

e2e_start_program

clicks_at_cell 2 5 2
wait_for 3 row_is 2 "$(row_with 5)" || fail "a double click on step 5 of row 2 did not set it once:
$(row_now 2)"
e2e_log "a double click set its step"
clicks_at_cell 4 9 3
sleep 1
row_is 4 "$(row_with)" || fail "a triple click on step 9 of row 4 did not toggle it twice:
$(row_now 4)"
e2e_log "a triple click set and cleared its step"

# A 26-byte song whose list claims 16384 entries: refused with a message at once, and the window
# goes on answering clicks.
python3 - "$E2E_WORK/short.sng" <<'PY'
import struct, sys
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<h", 250) + b"LIST" + struct.pack("<h", 16383) + b"000\tPattern: \tA 1 ")
PY
menu_choose "Open Song"
file_dialog_enter "Open Rytmora Files" "$E2E_WORK/short.sng"
opened=$(date +%s.%N)
wait_for 3 popup_open || fail "no message came after opening a song that claims 16384 entries in 26 bytes"
refused=$(date +%s.%N)
e2e_log "the 26-byte song was refused with a message after $(awk -v a="$opened" -v b="$refused" 'BEGIN { printf "%.2f", b - a }') s"
xdotool key Return
wait_for 3 popup_closed || fail "the message about the 26-byte song did not close"
click_cell 5 3
wait_for 3 row_is 5 "$(row_with 3)" || fail "the window did not answer a click after refusing the 26-byte song"
e2e_log "the window answered a click after the refusal"

# Tempo, "LIST", the last entry's index, 32768 entries of 18 characters naming slot 0, and
# sixteen empty slot records.
python3 - "$E2E_WORK/long.sng" <<'PY'
import struct, sys
entries = 32768
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<h", 250) + b"LIST" + struct.pack("<h", entries - 1))
    f.write(b"000\tPattern: \tA 1 " * entries)
    f.write(bytes(1164 * 16))
PY
menu_choose "Open Song"
file_dialog_enter "Open Rytmora Files" "$E2E_WORK/long.sng"
opened=$(date +%s.%N)
click_cell 6 12
# Liveness, not a timing measurement: a window that fills the list one entry at a time stays
# frozen for minutes.
wait_for 10 row_is 6 "$(row_with 12)" || fail "the window did not answer a click after opening a song of 32768 entries"
answered=$(date +%s.%N)
e2e_log "after opening a song of 32768 entries the window answered a click in $(awk -v a="$opened" -v b="$answered" 'BEGIN { printf "%.2f", b - a }') s"

e2e_quit_program
e2e_log "passed"
