#!/usr/bin/env bash
# End-to-end in a real X server: Kick 1 (channel 1) on steps 0, 8, 16, 24 at full volume and
# centre; Snare 2 (channel 0) on steps 4, 12, 20, 28 with its volume at the minimum and panned
# hard left; then File > Export Mix... with WAV 24-bit at 48000 Hz chosen in the dialog, the save
# dialog and the closing message. The file is stereo 48 kHz 24-bit; the snare is about 30 dB
# below the kick and sounds on the left only, the kick in the middle.
# Usage: export_mix.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin export_mix "$@"

e2e_start_program

click_channel_box 1
for s in 0 8 16 24; do click_cell 1 "$s"; done
click_channel_box 0
for s in 4 12 20 28; do click_cell 0 "$s"; done

# A middle press on a scroll bar's trough puts the thumb there and drags it; dragging far past
# the bar's left end leaves it at its minimum.
drag_slider_to_minimum() { # left top width height (twips)
  screen_point $(($1 + $3 * 3 / 10)) $(($2 + $4 / 2))
  pointer_to "$SX" "$SY"
  xdotool mousedown 2
  sleep 0.1
  local x
  for x in 20 60 120 200; do
    xdotool mousemove "$((SX - x))" "$SY"
    sleep 0.05
  done
  xdotool mouseup 2
  sleep 0.2
}
drag_slider_to_minimum 7860 840 1065 225 # volumeSlider(0)
drag_slider_to_minimum 9180 840 1065 225 # panSlider(0)
screenshot grid.png

menu_choose "Export Mix..."
wait_for 10 dialog_shown "Export Mix" || fail "no Export Mix dialog appeared"
sleep 0.3
# Pattern; Format: the second entry, WAV 24-bit; Rate: the second entry, 48000 Hz; OK.
xdotool key alt+p
xdotool key alt+f Home Down
xdotool key alt+r Home Down
sleep 0.2
xdotool key Return
wait_for 5 dialog_gone "Export Mix" || fail "the Export Mix dialog did not close"
file_dialog_enter "Save As" "$E2E_WORK/mix"
wav=$E2E_WORK/mix.wav
wait_for 10 test -s "$wav" || fail "no $wav after exporting to $E2E_WORK/mix"
# The closing message over the window; Return closes it.
wait_for 5 popup_open || fail "no closing message after the export"
sleep 0.3
xdotool key Return
wait_for 5 popup_closed || fail "the closing message did not close"

format="$(soxi -c "$wav") channels, $(soxi -r "$wav") Hz, $(soxi -b "$wav") bits"
[ "$format" = "2 channels, 48000 Hz, 24 bits" ] ||
  fail "mix.wav is $format; expected 2 channels, 48000 Hz, 24 bits"
e2e_log "mix.wav: $format, $(soxi -d "$wav")"

# Each hit's peak on the left and on the right, over the 3000 frames from its step on.
python3 - "$wav" <<'PY' || fail "the quiet channel is not quieter and on the left"
import struct, sys, wave

with wave.open(sys.argv[1], "rb") as w:
    rate, frames, data = w.getframerate(), w.getnframes(), w.readframes(w.getnframes())
def sample(i):
    v = int.from_bytes(data[3 * i : 3 * i + 3], "little", signed=True)
    return v / 8388608.0
def peaks(step):
    first = step * rate // 4  # 250 ms a step
    left = max(abs(sample(2 * f)) for f in range(first, first + 3000))
    right = max(abs(sample(2 * f + 1)) for f in range(first, first + 3000))
    return left, right
ok = True
for kick, snare in zip((0, 8, 16, 24), (4, 12, 20, 28)):
    kl, kr = peaks(kick)
    sl, sr = peaks(snare)
    print("kick step %2d: left %.4f right %.4f   snare step %2d: left %.4f right %.4f"
          % (kick, kl, kr, snare, sl, sr))
    if not (kl > 0.1 and 0.8 < kl / kr < 1.25):
        print("  the kick is not loud and in the middle"); ok = False
    if not (0 < sl < kl / 10):
        print("  the snare is not far quieter than the kick"); ok = False
    if not (sr < sl / 100):
        print("  the snare is not on the left"); ok = False
sys.exit(0 if ok else 1)
PY

e2e_quit_program
e2e_log "passed"
