#!/usr/bin/env bash
# `rytmora render` with kits that lie or name too much: a float sample at +-3e38 (and NaN) keeps
# every output finite in every format; a header claiming more frames than the file holds is
# refused; an SFZ with 300,000 unknown opcodes says a few and how many more, and a value of three
# million spaces is not echoed; an output that is a file the render reads (a kit sample, the kit
# file, the extras beside the beat), directly or through a link, is refused and left as it was.
# Usage: render_hostile.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(readlink -f "${1:?usage: render_hostile.sh <path to rytmora>}")
work=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-cli-hostile.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=none
python=/usr/bin/python3
[ -x "$python" ] || python=python3

fail() {
  echo "render_hostile.sh: FAIL: $*" >&2
  exit 1
}

"$python" "$here/lib/beat.py" write beat.drm

# A float WAV of 0.2 s alternating +-3e38, with a NaN and an infinity, as every drum of an SFZ kit.
mkdir -p kit
"$python" - kit/huge.wav <<'PY'
import struct, sys
frames = [3e38 if i % 2 else -3e38 for i in range(8820)]
frames[100] = float("nan")
frames[101] = float("inf")
data = b"".join(struct.pack("<f", v) for v in frames)
fmt = struct.pack("<HHIIHH", 3, 1, 44100, 44100 * 4, 4, 32)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
printf '<region> sample=huge.wav lokey=0 hikey=127\n' >kit/kit.sfz

count_non_finite() {  # non-finite samples of a float WAV
  "$python" - "$1" <<'PY'
import math, struct, sys
b = open(sys.argv[1], "rb").read()
at = 12
while at + 8 <= len(b):
    name, size = b[at:at + 4], struct.unpack("<I", b[at + 4:at + 8])[0]
    if name == b"data":
        n = size // 4
        print(sum(1 for (v,) in struct.iter_unpack("<f", b[at + 8:at + 8 + 4 * n]) if not math.isfinite(v)))
        sys.exit(0)
    at += 8 + size + (size & 1)
print("no data chunk")
PY
}

for format in float wav24 wav16 flac24; do
  out=mix-$format.wav
  [ "$format" = flac24 ] && out=mix.flac
  "$program" render beat.drm --kit kit/kit.sfz --format "$format" -o "$out" 2>err.txt ||
    fail "render --format $format exited $?: $(cat err.txt)"
  if [ "$format" = float ]; then
    bad=$(count_non_finite "$out")
    [ "$bad" = 0 ] || fail "the float mix holds $bad samples that are not finite"
  fi
  # sox reads every format back; a NaN in an integer file would have been undefined behaviour.
  peak=$(sox "$out" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
  echo "--format $format: finite, peak $peak"
done

# A FLAC whose header claims 29 s at 384 kHz in 8 channels but holds 0.1 s: refused, by name.
sox -n -r 384000 -c 8 -b 16 short.flac synth 0.1 sine 440
"$python" - short.flac <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
assert b[:4] == b"fLaC"
claimed = 29 * 384000
b[21] = (b[21] & 0xF0) | ((claimed >> 32) & 0x0F)
b[22:26] = (claimed & 0xFFFFFFFF).to_bytes(4, "big")
open(sys.argv[1], "wb").write(bytes(b))
PY
mkdir -p lying && mv short.flac lying/
printf '<region> sample=short.flac key=36\n' >lying/kit.sfz
rc=0
"$program" render beat.drm --kit lying/kit.sfz -o lying.wav 2>err.txt || rc=$?
[ "$rc" -eq 1 ] && grep -qF "short.flac" err.txt && grep -qF "damaged" err.txt ||
  fail "the lying FLAC: exit $rc, $(cat err.txt)"
[ ! -e lying.wav ] || fail "the lying FLAC's render wrote a file"
echo "lying FLAC: $(head -c 200 err.txt)"

# Messages that would quote without limit.
{
  printf '<region> sample=huge.wav key=36\n'
  seq 0 299999 | sed 's/^/op/; s/$/=1/'
} >kit/many.sfz
"$program" render beat.drm --kit kit/many.sfz -o many.wav 2>err.txt || fail "many opcodes: exit $?"
[ "$(wc -c <err.txt)" -lt 2000 ] || fail "300,000 unknown opcodes gave $(wc -c <err.txt) bytes of messages"
grep -qF "and 299995 more" err.txt || fail "the unknown opcodes were not counted: $(head -c 300 err.txt)"
{
  printf '<region> sample=huge.wav key=x'
  head -c 3000000 /dev/zero | tr '\0' ' '
  printf 'y\x1b[2J\n'
} >kit/spaces.sfz
rc=0
"$program" render beat.drm --kit kit/spaces.sfz -o spaces.wav 2>err.txt || rc=$?
[ "$rc" -eq 1 ] || fail "a key of three million spaces exited $rc"
[ "$(wc -c <err.txt)" -lt 1000 ] || fail "a key of three million spaces gave $(wc -c <err.txt) bytes"
! grep -q $'\x1b' err.txt || fail "an escape byte reached the terminal"
echo "messages: $(wc -c <err.txt) bytes for a key of three million spaces"

# The output is a file the render reads: a kit sample, the kit file, the beat's extras; as
# itself, through a symbolic link and as a hard link.
printf 'rytmora-kit 1\nname Own\n[1]\nname Kick\nfile kick.wav\n' >kit/rytmora-kit.txt
sox -n -r 44100 -c 1 -b 16 kit/kick.wav synth 0.2 sine 60
printf 'Rytmora beat extras 1\n[notes]\nkept as it is\n' >beat.drm.rytmora
cp beat.drm tune.drm
for target in kit/kick.wav kit/rytmora-kit.txt beat.drm.rytmora; do
  sum=$(sha256sum "$target" | cut -d' ' -f1)
  ln -sf "$work/$target" link.wav
  ln -f "$target" hard.wav
  for out in "$target" link.wav hard.wav; do
    # The output names only .wav, .flac or .mid; other files are reached through the links.
    case $out in *.wav) ;; *) continue ;; esac
    rc=0
    input=beat.drm
    # The extras file is read with its own beat; the others with any beat.
    [ "$target" != beat.drm.rytmora ] && input=tune.drm
    "$program" render "$input" --kit kit -o "$out" 2>err.txt || rc=$?
    [ "$rc" -eq 1 ] || fail "-o $out ($target) exited $rc: $(cat err.txt)"
    grep -qF "the render reads" err.txt || fail "-o $out ($target) said: $(cat err.txt)"
    [ "$(sha256sum "$target" | cut -d' ' -f1)" = "$sum" ] || fail "-o $out changed $target"
  done
  rm -f link.wav hard.wav
  echo "-o over $target: refused, as itself and through links"
done
echo "render_hostile.sh: passed"
