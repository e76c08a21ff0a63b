#!/usr/bin/env bash
# Two programs at once, each a real process (Qt's offscreen platform, SDL's dummy sound): each
# keeps a recovery copy of its own; the first, killed with SIGKILL, leaves its copy, which the next
# start takes as the last session, marked as ended without Exit, while the second program's slot
# stays untouched; a temporary a killed write left is removed at that start.
# Usage: recovery_instances.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(readlink -f "${1:?usage: recovery_instances.sh <path to rytmora>}")
work=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-cli-instances.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_STATE_HOME=$work/state
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 runtime
state=$XDG_STATE_HOME/rytmora

python=/usr/bin/python3
[ -x "$python" ] || python=python3

fail() {
  echo "recovery_instances.sh: FAIL: $*" >&2
  exit 1
}
wait_for() { # seconds command...
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}
# Whether a program holds the lock of this slot file now.
locked() {
  [ -e "$1" ] && ! flock -n "$1" true
}

"$python" "$here/lib/beat.py" write beat.drm

# A opens a pattern (one change: its copy is written two seconds later); B starts while A runs.
"$program" beat.drm >a.log 2>&1 &
a=$!
pids+=("$a")
wait_for 20 locked "$state/session.lock" || fail "the first program took no slot: $(cat a.log)"
"$program" >b.log 2>&1 &
b=$!
pids+=("$b")
wait_for 20 locked "$state/session-2.lock" || fail "the second program took no slot of its own"
wait_for 10 test -s "$state/session.recovery" || fail "the first program wrote no copy"
[ ! -e "$state/last-session.recovery" ] || fail "the second start made a running program's copy the last session"
sleep 0.5
cp "$state/session.recovery" a-copy
kill -KILL "$a"
wait "$a" 2>/dev/null || true

# A write of a killed program's copy cut short leaves a temporary; the next start removes it.
sleep 0.1 &
dead=$!
wait "$dead"
: >"$state/.session.recovery.tmp$dead-0"

"$program" >c.log 2>&1 &
c=$!
pids+=("$c")
wait_for 20 locked "$state/session.lock" || fail "the third program did not take the killed one's slot"
wait_for 10 test -e "$state/last-session.recovery" || fail "the killed program's copy was not taken"
cmp -s a-copy "$state/last-session.recovery" || fail "the last session is not the killed program's copy"
[ -e "$state/last-session.recovery.crashed" ] || fail "the killed program's copy is not marked as ended without Exit"
[ ! -e "$state/.session.recovery.tmp$dead-0" ] || fail "the stale temporary is still there"
locked "$state/session-2.lock" || fail "the second program lost its slot"
kill -0 "$b" 2>/dev/null || fail "the second program is gone: $(cat b.log)"
echo "A killed; its copy became the last session (marked), B kept its slot, the stale temporary went"
echo "recovery_instances.sh: passed"
