#!/usr/bin/env bash
# End-to-end in a real X server: Kick 1 (channel 1) on steps 0 and 8, Snare 2 (channel 0) on step
# 4, then File > Render Pattern... and its save dialog. The WAV file is the whole pattern, mono
# 8-bit at 22050 Hz, 5500 samples a step, with each sound starting on its step.
# Usage: render.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin render "$@"

# Kit lengths in samples: Kick 1 1614, Snare 2 2694.
KICK1=1614
SNARE2=2694

e2e_start_program

click_channel_box 1
click_cell 1 0
click_cell 1 8
click_channel_box 0
click_cell 0 4
screenshot grid.png
rows=$(grid_dots grid.png 0 1)
[ "$rows" = "....x...........................
x.......x......................." ] || fail "the grid does not show the steps set:
$rows"

menu_choose "Render Pattern..."
file_dialog_enter "Save As" "$E2E_WORK/out"
wav=$E2E_WORK/out.wav
wait_for 5 test -s "$wav" || fail "no $wav after rendering to $E2E_WORK/out"

format="$(soxi -c "$wav") channel, $(soxi -r "$wav") Hz, $(soxi -b "$wav") bits,"
format+=" $(soxi -s "$wav") samples"
[ "$format" = "1 channel, 22050 Hz, 8 bits, 176000 samples" ] ||
  fail "out.wav is $format; expected 1 channel, 22050 Hz, 8 bits, 176000 samples"
e2e_log "out.wav: $format"

# The sounds in the samples: each starts with the first sample off the middle (128) after
# silence, and ends where 100 samples of silence follow.
sounds=$(python3 - "$wav" <<'PY'
import sys, wave

with wave.open(sys.argv[1], "rb") as w:
    data = w.readframes(w.getnframes())
i = 0
while i < len(data):
    if data[i] == 128:
        i += 1
        continue
    start, end, quiet = i, i + 1, 0
    while i < len(data) and quiet < 100:
        if data[i] != 128:
            end, quiet = i + 1, 0
        else:
            quiet += 1
        i += 1
    print(start, end)
PY
)
e2e_log "sounds (first, one past last sample): $(echo "$sounds" | paste -sd ' ')"

# The kit sounds open with a short fade-in, so a sound may start a few samples after its step.
expect=("0 $KICK1" "$((4 * 5500)) $SNARE2" "$((8 * 5500)) $KICK1")
[ "$(wc -l <<<"$sounds")" -eq ${#expect[@]} ] ||
  fail "out.wav holds $(wc -l <<<"$sounds") sounds, expected ${#expect[@]} (steps 0, 4, 8)"
i=0
while read -r first end; do
  read -r at length <<<"${expect[$i]}"
  if [ "$first" -lt "$at" ] || [ "$first" -gt $((at + 8)) ]; then
    fail "sound $((i + 1)) starts at sample $first, expected on its step at $at"
  fi
  if [ "$end" -gt $((at + length)) ] || [ "$end" -lt $((at + length * 9 / 10)) ]; then
    fail "sound $((i + 1)) ends at sample $end, expected about $((at + length)) (length $length)"
  fi
  i=$((i + 1))
done <<<"$sounds"

# Both kicks are the same sound, sample for sample, exactly eight steps apart.
read -r k1 k1end <<<"$(sed -n 1p <<<"$sounds")"
read -r k2 k2end <<<"$(sed -n 3p <<<"$sounds")"
[ $((k2 - k1)) -eq $((8 * 5500)) ] ||
  fail "the kicks start $((k2 - k1)) samples apart, expected $((8 * 5500))"
python3 - "$wav" "$k1" "$k1end" "$k2" "$k2end" <<'PY' || fail "the two kicks in out.wav differ"
import sys, wave

with wave.open(sys.argv[1], "rb") as w:
    data = w.readframes(w.getnframes())
a, a_end, b, b_end = (int(v) for v in sys.argv[2:])
sys.exit(0 if data[a:a_end] == data[b:b_end] else 1)
PY

e2e_quit_program
e2e_log "passed"
