#!/usr/bin/env bash
# End-to-end through a private PulseAudio server: the Groove window sets swing and accents on
# channel 1 (Snare 2 on steps 1, 6, 9 and 14), and the sink's monitor must hear them. Ctrl+G opens
# the window, "Swing" 75 % (dotted) on 8ths moves the even-numbered steps (6 and 14, counted from
# 1) half a step late; steps 1 and 9 are set "Medium" (velocity 80) and 6 and 14 "Soft" (56), both
# below the normal level so nothing reaches full scale. At the default 120 BPM a step is 12000
# frames, so the onsets lie 66000, 30000 and 66000 frames apart (within 2 frames) in each pass, and
# a medium hit peaks (80 / 56)^2 times a soft one.
# Usage: groove_pulseaudio.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/server.sh
source "$here/lib/server.sh"
e2e_begin groove_pulseaudio "$@"
server_begin pulseaudio native
server_start_program

click_channel_box 0
click_cells 0 0 5 8 13
shot=$E2E_WORK/grid.png

# The Groove window, by keyboard: swing first, then the accents.
xdotool windowactivate --sync "$E2E_WID" 2>/dev/null || true
xdotool key ctrl+g
wait_for 10 dialog_shown "Groove" || fail "Ctrl+G did not open the Groove window"
sleep 0.5
xdotool key alt+s ctrl+a
xdotool type --delay 30 "75"
xdotool key Tab
sleep 0.2
for pair in 1:M 6:S 9:M 14:S; do
  xdotool key alt+t ctrl+a
  xdotool type --delay 30 "${pair%%:*}"
  xdotool key Tab alt+a
  xdotool type --delay 30 "${pair##*:}"
  # A chooser searches the letters typed within its input interval together: the next letter
  # must come later than that to be a search of its own.
  sleep 0.8
done
sleep 0.3
xdotool key Escape
wait_for 5 dialog_gone "Groove" || fail "Escape did not close the Groove window"
e2e_log "swing 75 % and the steps' levels set in the Groove window"

# The accented dots are drawn in their shade: the dot of step 1 is no longer plain red.
screenshot "$shot" || fail "no screenshot"
[ "$(pixel_at "$shot" "$(grid_cell_x 0)" "$(grid_cell_y 0)")" = "#F03C3C" ] ||
  fail "step 1's dot is not in the medium level's shade"

play_frame=$(audio_frames)
click_control "$SERVER_PLAY_LEFT" "$SERVER_PLAY_TOP" "$SERVER_PLAY_W" "$SERVER_PLAY_H"
sleep 11.8
click_control "$SERVER_PLAY_LEFT" "$SERVER_PLAY_TOP" "$SERVER_PLAY_W" "$SERVER_PLAY_H"
sleep 1
stop_frame=$(audio_frames)

# Two passes, eight hits. The private null sink drops out now and then: a dropout loses sound but
# moves nothing, so a hit whose start it cut is missing from the grid, and a sound resuming after
# it is an onset off the grid. So the hits are matched to the swung grid from the onset that
# matches most of them, at least six of eight within 2 frames, and the levels are compared by
# their medians.
verdict=$(python3 - "$E2E_STREAM" "$play_frame" "$stop_frame" <<'PY'
import statistics, struct, sys

path, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "rb") as f:
    f.seek(first * 8)
    data = f.read((last - first) * 8)
n = len(data) // 8
left = struct.unpack(f"<{2 * n}f", data[: 8 * n])[0::2]
GAP = 48
onsets, quiet = [], GAP
for i, v in enumerate(left):
    if v == 0.0:
        quiet += 1
        continue
    if quiet >= GAP:
        onsets.append(i)
    quiet = 0
if not onsets:
    print("nothing heard")
    sys.exit()
# Steps 1, 6, 9, 14 (from 1) of two passes of 32 steps of 12000 frames; 6 and 14 half a step late.
grid = [p * 384000 + o for p in (0, 1) for o in (0, 66000, 96000, 162000)]
accented = [True, False, True, False] * 2
best = []
for anchor in onsets:
    found = []
    for g in grid:
        near = [o for o in onsets if abs(o - (anchor + g)) <= 2]
        found.append(near[0] if near else None)
    if sum(x is not None for x in found) > sum(x is not None for x in best):
        best = found
matched = sum(x is not None for x in best)
peak = lambda o: max(abs(x) for x in left[o : o + 2400])
loud = [peak(o) for o, a in zip(best, accented) if o is not None and a]
soft = [peak(o) for o, a in zip(best, accented) if o is not None and not a]
figures = f"{matched} of 8 hits on the swung grid, {len(onsets)} onsets in all"
if matched < 6 or not loud or not soft:
    print(f"hits off the swung grid: {figures}: {onsets[:12]}")
    sys.exit()
ratio = statistics.median(loud) / statistics.median(soft)
expected = (80 / 56) ** 2
figures += f"; accented / soft peaks {ratio:.3f} for {expected:.3f}"
if abs(ratio - expected) > 0.1 * expected:
    print(f"accents not heard at their levels: {figures}")
else:
    print(f"ok: {figures}")
PY
)
e2e_log "$verdict"
case $verdict in ok:*) ;; *) fail "$verdict" ;; esac
e2e_log "passed"
