#!/usr/bin/env bash
# Started with no display at all, the program says so in one line with a way out, and ends with
# status 1 instead of Qt's abort.
# Usage: no_display.sh <path to rytmora>
set -uo pipefail
program=${1:?usage: no_display.sh <path to rytmora>}
fail() {
  echo "no_display: FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || fail "cannot enter $work"

# No X, no Wayland, and Qt left to choose its platform as it does on a plain start.
status=0
timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM SDL_AUDIODRIVER=dummy \
  HOME="$work" XDG_RUNTIME_DIR="$work" "$program" >"$work/out" 2>&1 || status=$?
output=$(cat "$work/out")
[ "$status" -eq 1 ] || fail "exit status $status, expected 1; it said:
$output"
echo "$output" | grep -q "^rytmora: cannot show the window: no display is set" ||
  fail "no message of the program's own; it said:
$output"
echo "$output" | grep -qF "xvfb-run -a rytmora" || fail "no hint to run it through xvfb-run"
ls core* >/dev/null 2>&1 && fail "a core file was left behind"
echo "no_display: passed ($output)"
