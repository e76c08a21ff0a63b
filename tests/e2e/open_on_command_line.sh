#!/usr/bin/env bash
# End-to-end in a real X server: `rytmora beat.drm` starts the window with the pattern open, as
# Open Pattern would open it (its steps in the grid, slot A 1 yellow); `rytmora damaged.drm`
# starts the window, tells what is wrong with the file, and leaves the grid empty.
# Usage: open_on_command_line.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin open_on_command_line "$@"

python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$here/../cli/lib/beat.py" write "$E2E_WORK/beat.drm"

e2e_start_program beat.drm
sleep 0.5
screenshot open.png
rows=$(grid_dots open.png 0 1 4)
[ "$rows" = "x.......x.......x.......x.......
........x...............x.......
x..............................." ] || fail "the grid does not show beat.drm's steps:
$rows"
# The button's face is shaded: yellow is red and green high, blue low.
colour=$(pixel_at open.png 4080 3660)
[[ "$colour" =~ ^#[EF][0-9A-F][EF][0-9A-F][0-8][0-9A-F]$ ]] ||
  fail "slot A 1 is $colour after the open, not yellow"
e2e_quit_program

: >"$E2E_WORK/damaged.drm"
e2e_start_program damaged.drm
wait_for 5 popup_open || fail "no message about damaged.drm"
screenshot message.png
sleep 0.3
xdotool key Return
wait_for 5 popup_closed || fail "the message about damaged.drm did not close"
screenshot empty.png
[ "$(grid_dots empty.png 0)" = "................................" ] ||
  fail "the grid is not empty after refusing damaged.drm"
e2e_quit_program
e2e_log "passed"
