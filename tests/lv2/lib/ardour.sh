# Ardour 7 without its window (ardour7-lua, the "None (Dummy)" backend) for the LV2 host scripts
# (sourced after host.sh): the float WAV export preset put into the run's own Ardour settings, and
# one run of ardour/session.lua.
# shellcheck shell=bash

ARDOUR_EXPORT_PRESET=6d7c1f6e-3a55-4f4e-9a0e-52b7f0c1a002
ARDOUR_LUA=$host_lib/../ardour/session.lua

ardour_setup() {
  command -v ardour7-lua >/dev/null || fail "no ardour7-lua (Debian's ardour package)"
  mkdir -p "$HOME/.config/ardour7/export"
  cp "$host_lib/../ardour/host-test.format" "$host_lib/../ardour/host-test.preset" \
    "$HOME/.config/ardour7/export/"
}

# ardour_run <create|open|loop> <session folder> <rate> <buffer> <name> [VAR=value...]
# create and open export bars 1-16 (RY_BARS to change) to $E2E_WORK/export/<name>.wav; loop plays
# the session's loop on the JACK server (see session.lua). Sets ARDOUR_BAR9 to the frame Ardour
# puts bar 9 on. The log is <name>.log.
ardour_run() {
  # Ardour 7.3 without its window now and then ends a run early on a fault of its own ("direct
  # dispatch of call slot", a double free): such a run is made again, from scratch.
  local try
  for try in 1 2 3; do
    ardour_try "$@" && return 0
    e2e_log "Ardour ($1, $3 Hz, $4 frames) ended early (try $try): $(grep -v "Ignored format" "$E2E_WORK/$5.log" | tail -2 | tr '\n' ' ')"
    [ "$1" = create ] && rm -rf "$2"
  done
  fail "Ardour ($1, $3 Hz, $4 frames): $(grep -v "Ignored format" "$E2E_WORK/$5.log" | tail -6)"
}

# The same, returning 1 where ardour_run fails.
ardour_try() {
  local mode=$1 dir=$2 rate=$3 buffer=$4 name=$5
  shift 5
  local log=$E2E_WORK/$name.log
  local started=$SECONDS
  # Ardour 7.3's headless interpreter may crash on its way out (a double free in its own code,
  # with any plugin): what counts is what it printed before.
  # The subshell's own stderr, where bash reports such a crash, goes to the log as well.
  (env "$@" RY_MODE="$mode" RY_DIR="$dir" RY_NAME="$(basename "$dir")" RY_RATE="$rate" \
    RY_BUFFER="$buffer" RY_URI="$LV2_URI" RY_PRESET="Host test beat" \
    RY_EXPORT_PRESET="$ARDOUR_EXPORT_PRESET" RY_EXPORT_DIR="$E2E_WORK/export" \
    RY_EXPORT_NAME="$name" timeout 120 ardour7-lua "$ARDOUR_LUA" >"$log" 2>&1 </dev/null) \
    2>>"$log" || true
  local done="^export "
  [ "$mode" = loop ] && done="^stopped$"
  if ! grep -q "$done" "$log" || { [ "$mode" = create ] && ! grep -q "^saved$" "$log"; }; then
    return 1
  fi
  ARDOUR_BAR9=$(sed -n 's/^bar9 //p' "$log")
  e2e_log "Ardour $mode, $rate Hz, buffer $buffer: $name done in $((SECONDS - started)) s"
}
