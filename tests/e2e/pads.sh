#!/usr/bin/env bash
# End-to-end in a real X server with SDL's disk audio driver: a click on "Pad 1" plays the kick;
# Pad 3's pop-up menu gives it the cowbell, its label says so (drawn exactly as Pad 13's
# "Cowbell"), and a click on it then plays the cowbell.
# Usage: pads.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
e2e_begin pads "$@"

# padButton(p) and padLabel(p) places in twips.
pad_left() { echo $((150 + 768 * $1)); }
PAD_TOP=5520 PAD_W=720 PAD_H=600
LABEL_TOP=6210 LABEL_W=705 LABEL_H=225
# The kit's lengths at 22050 Hz: Kick 1 1614 samples, Cowbell 1821 (the pad's old Kick 3: 2870).
KICK_MS=73.2
COWBELL_MS=82.6

# Clicks a pad; SOUND becomes the one sound it played ("onset end peak centroid"), DELAY_MS the
# output's time from the click to its start.
play_pad() { # pad
  local before sounds
  before=$(audio_frames)
  click_control "$(pad_left "$1")" $PAD_TOP $PAD_W $PAD_H
  audio_wait_after "$before" 1.0
  sounds=$(audio_sounds "$before")
  [ -n "$sounds" ] || fail "no sound in the output after clicking Pad $(($1 + 1))"
  [ "$(wc -l <<<"$sounds")" -eq 1 ] ||
    fail "clicking Pad $(($1 + 1)) played more than one sound: $sounds"
  DELAY_MS=$(frames_ms $((${sounds%% *} - before)))
  awk -v d="$DELAY_MS" 'BEGIN { exit !(d >= 0 && d <= 500) }' ||
    fail "Pad $(($1 + 1))'s sound started $DELAY_MS ms after the click"
  SOUND=$sounds
}

# Fails unless a sound lasted its kit length within 10 %.
check_length() { # what sound expected_ms
  local onset end rest ms
  read -r onset end rest <<<"$2"
  ms=$(frames_ms $((end - onset)))
  awk -v m="$ms" -v e="$3" 'BEGIN { exit !(m >= 0.9 * e && m <= 1.1 * e) }' ||
    fail "$1 lasted $ms ms, expected about $3 ms"
}

label_crop() { # shot pad out
  crop_control "$1" "$3" "$(pad_left "$2")" $LABEL_TOP $LABEL_W $LABEL_H 2
}

e2e_start_program

play_pad 0
kick=$SOUND
check_length "Pad 1's sound" "$kick" $KICK_MS
read -r onset end peak kick_centroid <<<"$kick"
e2e_log "Pad 1: $(frames_ms $((end - onset))) ms from $DELAY_MS ms after the click," \
  "peak $peak, centroid $kick_centroid Hz"
[ "$kick_centroid" -lt 500 ] || fail "Pad 1's kick has its spectral centroid at $kick_centroid Hz"

screenshot before.png
label_crop before.png 2 pad3_before.rgb
label_crop before.png 12 pad13.rgb
if cmp -s pad3_before.rgb pad13.rgb; then
  fail "Pad 3's label looks like Pad 13's from the start"
fi

# Right press on Pad 3: its menu of the kit's 21 sounds; "05 COWBELL" is the 13th.
click_control "$(pad_left 2)" $PAD_TOP $PAD_W $PAD_H 3
choose_popup_item 13

# Pad 13 holds the cowbell from the start: the same text in a label of the same size.
label_reads_cowbell() {
  screenshot after.png && label_crop after.png 2 pad3_after.rgb && cmp -s pad3_after.rgb pad13.rgb
}
if ! wait_for 5 label_reads_cowbell; then
  if cmp -s pad3_before.rgb pad3_after.rgb; then
    fail "Pad 3's label did not change after choosing 05 COWBELL"
  fi
  fail "Pad 3's new label is not drawn like Pad 13's \"Cowbell\"" \
    "($(cmp -l pad3_after.rgb pad13.rgb | wc -l) bytes differ)"
fi
label_crop after.png 12 pad13_after.rgb
cmp -s pad13.rgb pad13_after.rgb || fail "Pad 13's label changed too"
e2e_log "Pad 3's label now reads like Pad 13's \"Cowbell\""

play_pad 2
cowbell=$SOUND
check_length "Pad 3's new sound" "$cowbell" $COWBELL_MS
read -r onset end peak cowbell_centroid <<<"$cowbell"
e2e_log "Pad 3: $(frames_ms $((end - onset))) ms from $DELAY_MS ms after the click," \
  "peak $peak, centroid $cowbell_centroid Hz"
[ "$cowbell_centroid" -gt $((2 * kick_centroid)) ] ||
  fail "Pad 3's sound ($cowbell_centroid Hz) is not brighter than the kick ($kick_centroid Hz)"

e2e_quit_program
e2e_log "passed"
