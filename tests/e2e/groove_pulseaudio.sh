#!/usr/bin/env bash
# End-to-end through a private PulseAudio server: the Groove window sets swing and accents on
# channel 1 (Snare 2 on steps 1, 6, 9 and 14), and the sink's monitor must hear them. Ctrl+G opens
# the window, "Swing" 50 % on 16ths moves the even-numbered steps (6 and 14, counted from 1) half a
# step late, "Accent every 4 steps" makes steps 1 and 9 the strongest and the others soft. At the
# default 120 BPM a step is 12000 frames, so the onsets lie 66000, 30000 and 66000 frames apart
# (within 2 frames), and an accented hit peaks (127 / 64)^2 times a soft one.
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
xdotool type --delay 30 "50"
xdotool key Tab
sleep 0.2
xdotool key alt+4
sleep 0.3
xdotool key Escape
wait_for 5 dialog_gone "Groove" || fail "Escape did not close the Groove window"
e2e_log "swing 50 % and accents every 4 steps set in the Groove window"

# The accented dots are drawn in their shade: the dot of step 1 is no longer plain red.
screenshot "$shot" || fail "no screenshot"
[ "$(pixel_at "$shot" "$(grid_cell_x 0)" "$(grid_cell_y 0)")" = "#980000" ] ||
  fail "step 1's dot is not in the strongest accent's shade"

play_frame=$(audio_frames)
click_control "$SERVER_PLAY_LEFT" "$SERVER_PLAY_TOP" "$SERVER_PLAY_W" "$SERVER_PLAY_H"
sleep 5
click_control "$SERVER_PLAY_LEFT" "$SERVER_PLAY_TOP" "$SERVER_PLAY_W" "$SERVER_PLAY_H"
sleep 1
stop_frame=$(audio_frames)

verdict=$(python3 - "$E2E_STREAM" "$play_frame" "$stop_frame" <<'PY'
import struct, sys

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
onsets = onsets[:4]
if len(onsets) < 4:
    print(f"only {len(onsets)} onsets heard: {onsets}")
    sys.exit()
gaps = [b - a for a, b in zip(onsets, onsets[1:])]
peaks = [max(abs(x) for x in left[o : o + 2400]) for o in onsets]
want = [66000, 30000, 66000]
bad = [f"{g} for {w}" for g, w in zip(gaps, want) if abs(g - w) > 2]
ratio_a = peaks[0] / peaks[1]
ratio_b = peaks[2] / peaks[3]
expected = (127 / 64) ** 2
figures = f"gaps {gaps}, peaks {[round(p, 4) for p in peaks]}, accent/soft {ratio_a:.3f} {ratio_b:.3f} for {expected:.3f}"
if bad:
    print(f"onsets off the swung grid ({', '.join(bad)}): {figures}")
elif not all(abs(r - expected) < 0.1 * expected for r in (ratio_a, ratio_b)):
    print(f"accents not heard at their levels: {figures}")
else:
    print(f"ok: {figures}")
PY
)
e2e_log "$verdict"
case $verdict in ok:*) ;; *) fail "$verdict" ;; esac
e2e_log "passed"
