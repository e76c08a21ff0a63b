# Shared by the end-to-end scripts (sourced, never run): each script gets its own X server, a fresh
# temp folder with its own HOME, the program started with SDL's disk audio driver writing into that
# folder, and one clear message when something fails. Brings in window.sh and audio.sh.
# Usage, first thing in a script:  e2e_begin <name> "$@"  (the arguments are the script's own).
# shellcheck shell=bash source-path=SCRIPTDIR

E2E_NAME=e2e
# The whole script's time under its X server, in seconds; a longer script sets its own first.
E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-55}
E2E_PID=
E2E_PACER_PID=
E2E_WORK=

e2e_lib=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=window.sh
source "$e2e_lib/window.sh"
# shellcheck source=audio.sh
source "$e2e_lib/audio.sh"

e2e_log() {
  echo "$E2E_NAME: $*"
}

# Ends the script with a message; the program's own output often says why.
fail() {
  echo "$E2E_NAME: FAIL: $*" >&2
  if [ -n "$E2E_WORK" ] && [ -s "$E2E_WORK/program.log" ]; then
    echo "--- last lines the program wrote ---" >&2
    tail -n 15 "$E2E_WORK/program.log" >&2
  fi
  exit 1
}

# Runs a condition until it holds, every 0.2 s, for at most $1 seconds.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 5))
  for _ in $(seq "$tries"); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  "$@"
}

# Re-runs the script under its own Xvfb unless it already is, then sets up the folder and the
# environment. Everything the program could read from the user's account is kept out: HOME and
# the XDG folders point into the temp folder, and Qt's look is the program's own.
e2e_begin() {
  E2E_NAME=$1
  shift
  local program=${1:-}
  [ -n "$program" ] || {
    echo "usage: $E2E_NAME.sh <path to rytmora>" >&2
    exit 2
  }
  if [ -z "${RYTMORA_E2E_DISPLAY:-}" ]; then
    export RYTMORA_E2E_DISPLAY=1
    exec timeout -k 5 "$E2E_TIME_LIMIT" xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
  fi
  E2E_PROGRAM=$(readlink -f "$program")
  [ -x "$E2E_PROGRAM" ] || fail "no program at $program"

  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  # The time limit ends the whole process group with TERM; leave through the cleanup all the same.
  trap 'fail "stopped by a signal (over the time limit?)"' TERM INT HUP
  mkdir -p "$E2E_WORK/home" "$E2E_WORK/run"
  chmod 700 "$E2E_WORK/run"
  export HOME=$E2E_WORK/home
  export XDG_RUNTIME_DIR=$E2E_WORK/run
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS
  audio_setup
  # The test runner may ask Qt for its offscreen platform; this program needs the X server.
  export QT_QPA_PLATFORM=xcb
  unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
    QT_FONT_DPI QT_ENABLE_HIGHDPI_SCALING QT_AUTO_SCREEN_SCALE_FACTOR QT_IM_MODULE
  cd "$E2E_WORK" || fail "cannot enter $E2E_WORK"
}

e2e_cleanup() {
  local status=$?
  local p
  for p in $E2E_PID $E2E_PACER_PID; do
    kill -0 "$p" 2>/dev/null || continue
    kill "$p" 2>/dev/null || true
    for _ in $(seq 20); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$p" 2>/dev/null || true
  done
  cd /
  if [ -n "${RYTMORA_E2E_KEEP:-}" ]; then
    echo "$E2E_NAME: kept $E2E_WORK" >&2
  elif [ -n "$E2E_WORK" ]; then
    rm -rf "$E2E_WORK"
  fi
  exit "$status"
}

# Starts the program (with the arguments given, if any) and waits until its window is on the
# screen, painted, and its sound stream runs through the disk driver. Sets E2E_PID and the
# window's geometry (see window.sh).
e2e_start_program() {
  : >"$E2E_WORK/program.log"
  audio_start_pacer
  "$E2E_PROGRAM" "$@" >"$E2E_WORK/program.log" 2>&1 &
  E2E_PID=$!
  E2E_WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Rytmora$' 2>/dev/null |
    head -1) || fail "no window named Rytmora appeared within 20 s"
  [ -n "$E2E_WID" ] || fail "no window named Rytmora appeared within 20 s"
  window_geometry
  wait_for 10 grid_painted || fail "the step grid was never painted"
  wait_for 5 grep -q "audio: driver disk" "$E2E_WORK/program.log" ||
    fail "the program does not play through SDL's disk driver"
  local start
  start=$(audio_frames)
  wait_for 5 audio_reached $((start + 1024)) || fail "the sound stream does not run"
}

program_gone() {
  ! kill -0 "$E2E_PID" 2>/dev/null
}

# File > Exit; the program must end at once, with status 0.
e2e_quit_program() {
  menu_choose "Exit"
  wait_for 5 program_gone || fail "the program is still running after File > Exit"
  local status=0
  wait "$E2E_PID" || status=$?
  E2E_PID=
  [ "$status" -eq 0 ] || fail "the program exited with status $status"
}
