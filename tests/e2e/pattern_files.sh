#!/usr/bin/env bash
# End-to-end in a real X server: set steps, save them through File > Save Pattern As... and Qt's
# own file dialog, clear everything with Initialize..., then bring them back with Open Pattern.
# The file holds what was set; the dots come back where they were; the label under the pattern
# buttons names the saved file before and after.
# Usage: pattern_files.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin pattern_files "$@"

# fileNameLabel, the label that shows the last file's name.
LABEL5=(2850 5100 6105 255)
# Steps to set, "row step".
cells=("0 0" "0 8" "0 20" "1 4" "2 2" "2 31" "5 16" "7 9")
# The default sounds of rows 0..7, by their long names.
sounds=("02 SNARE 2" "01 KICK 1" "03 CLOSED HH" "03 OPEN HH" "04 BONGO 1" "04 BONGO 2"
  "05 COWBELL" "06 CRASH")

# The grid as grid_dots shows it for all eight rows, with the cells above set.
expected_grid() {
  local row step line
  for row in 0 1 2 3 4 5 6 7; do
    line=
    for step in $(seq 0 31); do
      if printf '%s\n' "${cells[@]}" | grep -qx "$row $step"; then line+=x; else line+=.; fi
    done
    echo "$line"
  done
}
empty_grid() {
  local row
  for row in 0 1 2 3 4 5 6 7; do printf '%32s\n' '' | tr ' ' .; done
}
grid_now() {
  screenshot grid.png && grid_dots grid.png 0 1 2 3 4 5 6 7
}
grid_is() { # expected
  [ "$(grid_now)" = "$1" ]
}
label5_crop() { # shot out
  crop_control "$1" "$2" "${LABEL5[@]}" 2
}

e2e_start_program

for cell in "${cells[@]}"; do
  read -r row step <<<"$cell"
  click_cell "$row" "$step"
done
want=$(expected_grid)
wait_for 3 grid_is "$want" || fail "the grid does not show the steps set:
$(grid_now)"
screenshot before_save.png
label5_crop before_save.png label5_before.rgb

menu_choose "Save Pattern As..."
file_dialog_enter "Save As" "$E2E_WORK/beat"
wait_for 5 test -s "$E2E_WORK/beat.drm" ||
  fail "no $E2E_WORK/beat.drm after saving as $E2E_WORK/beat"

# The file: the waves path (32-bit length), the tempo, eight channel blocks of 150 bytes plus
# their two counted strings, 21 pad map entries; every string here is the program's waves path,
# the sound paths with the sound's long name after it.
waves="$(dirname "$E2E_PROGRAM")/waves/"
names=$(printf '%s' "${sounds[@]}")
expected_size=$((1248 + 17 * ${#waves} + ${#names}))
size=$(stat -c %s "$E2E_WORK/beat.drm")
[ "$size" -eq "$expected_size" ] ||
  fail "beat.drm holds $size bytes, expected $expected_size (1248 + 17 x ${#waves} + ${#names})"
stored=$(python3 - "$E2E_WORK/beat.drm" <<'PY'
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
    return data[at - n : at].decode("cp1252")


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
want_stored=$(for cell in "${cells[@]}"; do
  read -r row step <<<"$cell"
  echo "$row $step $((150 * step + 75))"
done | sort -n -k1,1 -k2,2)
[ "$stored" = "$want_stored" ] || fail "beat.drm holds the steps (row step x)
$stored
expected
$want_stored"
e2e_log "saved $size bytes with ${#cells[@]} steps at their dots' places"

label5_shows_name() {
  screenshot after_save.png && label5_crop after_save.png label5_saved.rgb &&
    ! cmp -s label5_before.rgb label5_saved.rgb
}
wait_for 3 label5_shows_name || fail "the file name label did not change after saving"

menu_choose "Initialize..."
wait_for 3 grid_is "$(empty_grid)" || fail "dots are left after Initialize...:
$(grid_now)"
e2e_log "Initialize... cleared the grid"

menu_choose "Open Pattern"
file_dialog_enter "Open Rytmora Files" "$E2E_WORK/beat.drm"
wait_for 3 grid_is "$want" || fail "the grid after Open Pattern is not the one saved:
$(grid_now)
expected
$want"
screenshot after_open.png
label5_crop after_open.png label5_opened.rgb
cmp -s label5_saved.rgb label5_opened.rgb || fail "the file name label differs after Open Pattern"
e2e_log "Open Pattern brought back the ${#cells[@]} dots; the file name label is as after the save"

e2e_quit_program
e2e_log "passed"
