#!/usr/bin/env bash
# The command line without a display or a sound device: `rytmora render` of an eight-channel
# pattern to WAV and to MIDI (read back with mido), damaged files (exit 1, the window's message
# naming the file and the fault, nothing written), wrong usage (exit 2 with the usage line),
# --help and --version.
# Usage: render.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(readlink -f "${1:?usage: render.sh <path to rytmora>}")
work=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# No display, and a sound driver that cannot open: rendering must need neither.
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=none QT_QPA_PLATFORM=xcb

# Debian's python3, which has python3-mido (install-deps), even where another python3 comes first.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

fail() {
  echo "render.sh: FAIL: $*" >&2
  exit 1
}

"$python" "$here/lib/beat.py" write beat.drm

# WAV: the default format, 16-bit at 44100 Hz, stereo; 8 s of pattern plus the ringing tail.
"$program" render beat.drm -o beat.wav 2>err.txt || fail "render to WAV exited $?: $(cat err.txt)"
[ ! -s err.txt ] || fail "render to WAV wrote to stderr: $(cat err.txt)"
format="$(soxi -c beat.wav) channels, $(soxi -r beat.wav) Hz, $(soxi -b beat.wav) bits"
[ "$format" = "2 channels, 44100 Hz, 16 bits" ] || fail "beat.wav is $format"
samples=$(soxi -s beat.wav)
[ "$samples" -ge $((8 * 44100)) ] && [ "$samples" -le $((9 * 44100)) ] ||
  fail "beat.wav holds $samples frames, expected 8 s and the crash's tail"
echo "beat.wav: $format, $samples frames"

# The other formats and rates by their options.
"$program" render beat.drm -o beat24.flac --format flac24 --rate 96000 --loops 2 ||
  fail "render to FLAC exited $?"
format="$(soxi -c beat24.flac) channels, $(soxi -r beat24.flac) Hz, $(soxi -b beat24.flac) bits"
[ "$format" = "2 channels, 96000 Hz, 24 bits" ] || fail "beat24.flac is $format"
[ "$(soxi -s beat24.flac)" -ge $((16 * 96000)) ] || fail "two loops are not 16 s long"

# MIDI, read back by a MIDI parser.
"$program" render beat.drm -o beat.mid 2>err.txt || fail "render to MIDI exited $?: $(cat err.txt)"
"$python" "$here/lib/beat.py" check-midi beat.mid || fail "beat.mid does not hold the beat"

# Damaged files: exit 1, the message names the file and the fault, no output is written.
: >empty.drm
head -c 400 beat.drm >cut.drm
printf 'LIST' >odd.sng
while IFS='|' read -r file fault; do
  rc=0
  "$program" render "$file" -o damaged.wav 2>err.txt || rc=$?
  [ "$rc" -eq 1 ] || fail "render of $file exited $rc, expected 1"
  grep -qF "\"$file\"" err.txt && grep -qiF "$fault" err.txt || fail "render of $file said: $(cat err.txt)"
  [ ! -e damaged.wav ] || fail "render of $file wrote damaged.wav"
  echo "$file: exit 1, $(cat err.txt)"
done <<'CASES'
empty.drm|the file is empty
cut.drm|channel 2
missing.drm|No such file or directory
odd.sng|the tempo
CASES

# Wrong usage: exit 2 with the usage line.
while read -r -a args; do
  rc=0
  "$program" "${args[@]}" >out.txt 2>err.txt || rc=$?
  [ "$rc" -eq 2 ] || fail "rytmora ${args[*]} exited $rc, expected 2"
  head -1 err.txt | grep -q '^rytmora: ' || fail "rytmora ${args[*]} said: $(cat err.txt)"
  grep -q '^usage: rytmora' err.txt || fail "rytmora ${args[*]} gave no usage line"
done <<'CASES'
render
render beat.drm
render beat.drm -o beat.mp3
render beat.txt -o beat.wav
render beat.drm -o beat.wav --rate 22050
render beat.drm -o beat.wav --format flac16
render beat.drm -o beat.wav --loops 0
render beat.drm -o beat.mid --rate 48000
render beat.drm -o beat.wav --bogus
--bogus
CASES

# Help and version print and leave without a window.
"$program" --help >out.txt || fail "--help exited $?"
grep -q '^usage: rytmora' out.txt && grep -q 'render IN' out.txt || fail "--help: $(head -3 out.txt)"
"$program" --version >out.txt || fail "--version exited $?"
grep -qE '^rytmora [0-9]+\.[0-9]+\.[0-9]+$' out.txt || fail "--version: $(cat out.txt)"
echo "render.sh: passed"
