#!/usr/bin/env bash
# `rytmora render` of a project reads the project's kit straight from the project file: nothing is
# unpacked, so nothing can be written through a name another user made first in the temporary
# folder (a link to the victim's folder, made as `nobody`), and no byte is left behind anywhere
# but the output.
# Usage: render_projects.sh <path to rytmora>
set -euo pipefail
program=$(readlink -f "${1:?usage: render_projects.sh <path to rytmora>}")
work=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-cli-projects.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=none
python=/usr/bin/python3
[ -x "$python" ] || python=python3

fail() {
  echo "render_projects.sh: FAIL: $*" >&2
  exit 1
}

# A project: an empty song, a kit of one sample, and an entry the kit never names.
"$python" - <<'PY'
import math, struct, wave, io
song = struct.pack("<h", 250) + b"LIST" + struct.pack("<h", -1)
buf = io.BytesIO()
with wave.open(buf, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(i / 9.0) * (1 - i / 4410)))
                           for i in range(4410)))
kit = b"rytmora-kit 1\nname Squat\n[1]\nname Kick\nfile kick.wav\ngain 1\npan 0\n"
entries = [("song", song), ("kit/rytmora-kit.txt", kit), ("kit/kick.wav", buf.getvalue()),
           ("kit/authorized_keys", b"ssh-ed25519 AAAA attacker\n")]
out = b"rytmora-project 1\n"
for name, data in entries:
    out += name.encode() + b" " + str(len(data)).encode() + b"\n" + data + b"\n"
open("beat.rytmora-project", "wb").write(out)
PY

# The squat: a shared temporary folder where `nobody` made the name the program once unpacked
# into, linked to the victim's folder.
chmod 755 "$work"
mkdir -p tmp victim state home
chmod 1777 tmp
echo "the victim's own" >victim/authorized_keys
if command -v runuser >/dev/null && [ "$(id -u)" -eq 0 ]; then
  runuser -u nobody -- ln -s "$work/victim" "$work/tmp/rytmora-projects"
else
  ln -s "$work/victim" tmp/rytmora-projects
fi
before=$(cd victim && find . -printf '%p %s %T@\n' | sort)
touch marker
sleep 1

TMPDIR="$work/tmp" XDG_STATE_HOME="$work/state" HOME="$work/home" \
  "$program" render beat.rytmora-project -o out.wav 2>err.txt ||
  fail "render exited $?: $(cat err.txt)"
[ -s out.wav ] || fail "no mix written"
# Its song list is empty and no pattern is stored: the render says that nothing plays.
grep -q "is empty and it holds no pattern" err.txt || fail "no note of the empty song: $(cat err.txt)"
[ "$(cd victim && find . -printf '%p %s %T@\n' | sort)" = "$before" ] ||
  fail "the victim's folder changed: $(ls -la victim)"
[ "$(ls -A tmp)" = "rytmora-projects" ] || fail "the temporary folder holds: $(ls -A tmp)"
[ -z "$(find state home -mindepth 1)" ] || fail "left behind: $(find state home -mindepth 1)"
left=$(find . -newer marker ! -name out.wav ! -name err.txt ! -name . -print)
[ -z "$left" ] || fail "left behind: $left"
echo "squatted temporary folder: nothing written through it; nothing left but the mix"
