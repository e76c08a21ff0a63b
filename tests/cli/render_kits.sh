#!/usr/bin/env bash
# `rytmora render --kit` without a display or a sound device: a pattern rendered with a Hydrogen
# drumkit of Debian's hydrogen-drumkits and with an SFZ kit made here from its samples sounds
# unlike the built-in kit (another spectrum, louder or softer) but keeps the beat's length; a
# broken kit exits 1 with a message naming the file and the fault, and writes nothing.
# Usage: render_kits.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(readlink -f "${1:?usage: render_kits.sh <path to rytmora>}")
kits=/usr/share/hydrogen/data/drumkits
work=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-cli-kits.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=none QT_QPA_PLATFORM=xcb
python=/usr/bin/python3
[ -x "$python" ] || python=python3

fail() {
  echo "render_kits.sh: FAIL: $*" >&2
  exit 1
}
[ -f "$kits/BJA_Pacific/drumkit.xml" ] || fail "hydrogen-drumkits is not installed (scripts/install-deps)"

"$python" "$here/lib/beat.py" write beat.drm
"$program" render beat.drm -o builtin.wav 2>err.txt || fail "built-in render exited $?: $(cat err.txt)"

mkdir -p sfz/samples
cp "$kits/BJA_Pacific/BD_01.aiff" sfz/samples/kick.aiff
cp "$kits/BJA_Pacific/SN_04.aiff" sfz/samples/snare.aiff
cp "$kits/BJA_Pacific/HH_01.aiff" sfz/samples/hat.aiff
cat >sfz/kit.sfz <<'SFZ'
<control> default_path=samples/
<region> sample=kick.aiff lokey=35 hikey=36
<region> sample=snare.aiff lokey=37 hikey=40
<region> sample=hat.aiff lokey=42 hikey=46
SFZ

spectrum() {  # the rough frequency of the mix (sox's estimate) and its RMS level
  sox "$1" -n stat 2>&1 | awk '/Rough +frequency/ {f=$3} /RMS +amplitude/ {r=$3} END {print f, r}'
}
read -r f0 r0 <<<"$(spectrum builtin.wav)"
for kit in "$kits/BJA_Pacific" "$kits/The Black Pearl 1.0/drumkit.xml" sfz/kit.sfz; do
  "$program" render beat.drm --kit "$kit" -o kit.wav 2>err.txt || fail "render --kit $kit exited $?: $(cat err.txt)"
  [ "$(soxi -s kit.wav)" -ge $((8 * 44100)) ] || fail "$kit: the mix is shorter than the beat"
  read -r f1 r1 <<<"$(spectrum kit.wav)"
  awk -v a="$f0" -v b="$f1" -v c="$r0" -v d="$r1" 'BEGIN {
        df = (a > b ? a - b : b - a) / a; dr = (c > d ? c - d : d - c) / c
        exit !(df > 0.05 || dr > 0.2) }' ||
    fail "$kit sounds like the built-in kit: $f1 Hz / $r1 against $f0 Hz / $r0"
  echo "$kit: rough frequency $f1 Hz, RMS $r1 (built-in: $f0 Hz, $r0)"
done

# A broken kit: exit 1, the message names the file and the fault, nothing written.
mkdir -p bad
printf 'rytmora-kit 1\n[1]\nfile ../beat.drm\n' >bad/rytmora-kit.txt
rc=0
"$program" render beat.drm --kit bad -o bad.wav 2>err.txt || rc=$?
[ "$rc" -eq 1 ] || fail "a broken kit exited $rc"
grep -qF '../beat.drm' err.txt && grep -qF "leaves the kit's folder" err.txt || fail "broken kit said: $(cat err.txt)"
[ ! -e bad.wav ] || fail "a broken kit wrote bad.wav"
echo "broken kit: exit 1, $(tr '\n' ' ' <err.txt)"
