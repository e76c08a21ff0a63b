#!/usr/bin/env bash
# `rytmora render` never destroys its input and leaves no debris: an output that is the input
# through a symbolic or hard link is refused (exit 1, the input as it was), for patterns and songs;
# a render stopped by SIGINT, SIGTERM or SIGHUP removes its temporary file and ends by the signal;
# the next render removes the temporaries killed renders left in its folder (only those whose
# process is gone); a long render says its length before it starts; a render through a link into
# another folder makes its temporary file there.
# Usage: render_safety.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(readlink -f "${1:?usage: render_safety.sh <path to rytmora>}")
work=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-cli-safety.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=none

python=/usr/bin/python3
[ -x "$python" ] || python=python3

fail() {
  echo "render_safety.sh: FAIL: $*" >&2
  exit 1
}

"$python" "$here/lib/beat.py" write beat.drm
# A song file: the program's own Save Song As form is not needed here, only a file the reader
# takes; the pattern file does for the .drm cases, and any bytes do for the .sng ones, since the
# refusal comes before the input is read.
printf 'a song file that must survive' >tune.sng

# The output is the input: through a symbolic link (in this folder and in another) and as a hard
# link, for a pattern and a song.
mkdir -p elsewhere
for input in beat.drm tune.sng; do
  sum=$(sha256sum "$input" | cut -d' ' -f1)
  ln -sf "$work/$input" link.wav
  ln -sf "$work/$input" elsewhere/link.flac
  ln -f "$input" hard.wav
  for out in link.wav elsewhere/link.flac hard.wav hard.mid; do
    [ "$out" = hard.mid ] && ln -f "$input" hard.mid
    rc=0
    "$program" render "$input" -o "$out" 2>err.txt || rc=$?
    [ "$rc" -eq 1 ] || fail "render $input -o $out exited $rc, expected 1: $(cat err.txt)"
    grep -qF "is the input file" err.txt || fail "render $input -o $out said: $(cat err.txt)"
    [ "$(sha256sum "$input" | cut -d' ' -f1)" = "$sum" ] || fail "render $input -o $out changed $input"
    echo "$input -> $out: exit 1, $(head -1 err.txt)"
  done
  rm -f link.wav elsewhere/link.flac hard.wav hard.mid
done

# Through a link into another folder: the temporary lies beside the target, so the finished file
# is renamed into place there (a temporary beside the link would have to be copied across).
ln -s "$work/elsewhere/real.wav" via.wav
"$program" render beat.drm -o via.wav 2>err.txt || fail "render through a link exited $?: $(cat err.txt)"
[ -L via.wav ] && [ -s elsewhere/real.wav ] || fail "the render through a link did not reach its target"
[ "$(soxi -s elsewhere/real.wav)" -ge $((8 * 44100)) ] || fail "elsewhere/real.wav is short"

# Stale temporaries: a dead process's are removed from the folder written to; a running
# process's, another folder's, and a kept copy of a file's old content stay.
sleep 0.1 &
dead=$!
wait "$dead"
sleep 30 &
alive=$!
touch ".beat.wav.tmp$dead-0" ".other.drm.tmp$dead-3" ".beat.wav.tmp$alive-0" \
  ".beat.wav.old$dead-0" "elsewhere/.beat.wav.tmp$dead-0"
"$program" render beat.drm -o beat.wav 2>err.txt || fail "render beside stale files exited $?"
for f in ".beat.wav.tmp$dead-0" ".other.drm.tmp$dead-3"; do
  [ ! -e "$f" ] || fail "the stale temporary $f is still there"
done
for f in ".beat.wav.tmp$alive-0" ".beat.wav.old$dead-0" "elsewhere/.beat.wav.tmp$dead-0"; do
  [ -e "$f" ] || fail "$f was removed, though it is no stale temporary of this folder"
done
kill "$alive" 2>/dev/null || true
wait "$alive" 2>/dev/null || true
rm -f .beat.wav.*
echo "stale temporaries: the dead process's removed, the others kept"

# A long render (999 loops of an 8 s pattern, over two hours) says how long it is at once, and
# each signal stops it: nothing is left in the folder, no output, and the program ends by the
# signal (128 + its number).
for signal in INT TERM HUP; do
  rm -f long.wav err.txt
  # A background job of a script starts with SIGINT ignored (which the program keeps, as it keeps
  # nohup's SIGHUP); it is started here with the default, as from a terminal.
  "$python" -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$program" render beat.drm -o long.wav --loops 999 2>err.txt &
  pid=$!
  for _ in $(seq 50); do
    ls -a | grep -q "^\.long\.wav\.tmp" && break
    sleep 0.1
  done
  ls -a | grep -q "^\.long\.wav\.tmp" || fail "the long render made no temporary file"
  sleep 0.5
  kill -s "$signal" "$pid"
  rc=0
  wait "$pid" || rc=$?
  number=$(kill -l "$signal")
  [ "$rc" -eq $((128 + number)) ] || fail "SIG$signal: the render exited $rc, expected $((128 + number))"
  leftover=$(ls -A | grep -v -e '^beat' -e '^err.txt$' -e '^elsewhere$' -e '^via.wav$' -e '^tune.sng$' || true)
  [ -z "$leftover" ] || fail "SIG$signal left: $leftover"
  grep -q "the mix lasts at most 2:" err.txt || fail "the long render did not say its length: $(cat err.txt)"
  echo "SIG$signal: exit $rc, nothing left; $(head -1 err.txt)"
done
echo "render_safety.sh: passed"
