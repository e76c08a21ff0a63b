# Shared by the LV2 host scripts (sourced, never run): a fresh temp folder with its own HOME, the
# plugin's bundle read for what the tests need of it (bundle.py), the test beat and its preset
# (beat_preset.py) on LV2_PATH, and the end-to-end scripts' helpers (fail, wait_for, the private
# JACK server of jack.sh). No display is needed.
# Usage, first thing in a script:  host_begin <name> <bundle dir>
# shellcheck shell=bash source-path=SCRIPTDIR

host_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../e2e/lib/session.sh
source "$host_lib/../../e2e/lib/session.sh"
# shellcheck source=../../e2e/lib/jack.sh
source "$host_lib/../../e2e/lib/jack.sh"

# Debian's python3 even where another python3 comes first.
HOST_PYTHON=/usr/bin/python3
[ -x "$HOST_PYTHON" ] || HOST_PYTHON=python3

host_begin() {
  E2E_NAME=$1
  local bundle=${2:-}
  if [ -z "$bundle" ] || [ ! -f "$bundle/manifest.ttl" ]; then
    echo "$E2E_NAME: no LV2 bundle at '$bundle'" >&2
    exit 2
  fi
  HOST_BUNDLE=$(readlink -f "$bundle")
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/rytmora-lv2.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'fail "stopped by a signal (over the time limit?)"' TERM INT HUP
  mkdir -p "$E2E_WORK/home" "$E2E_WORK/run"
  chmod 700 "$E2E_WORK/run"
  export HOME=$E2E_WORK/home
  export XDG_RUNTIME_DIR=$E2E_WORK/run
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS DISPLAY
  cd "$E2E_WORK" || fail "cannot enter $E2E_WORK"
  local facts
  facts=$("$HOST_PYTHON" "$host_lib/bundle.py" "$HOST_BUNDLE") || fail "the bundle: $facts"
  eval "$facts"
  e2e_log "plugin $LV2_URI, beat parameter $LV2_BEAT_PARAM, pattern port '$LV2_PATTERN_SYMBOL'"
  "$HOST_PYTHON" "$host_lib/beat_preset.py" "$E2E_WORK" "$LV2_URI" "$LV2_BEAT_PARAM" \
    "$LV2_PATTERN_SYMBOL" >/dev/null || fail "cannot write the test beat"
  # Only the plugin's bundle and the test preset: the hosts see nothing else installed.
  mkdir -p "$E2E_WORK/lv2"
  ln -s "$HOST_BUNDLE" "$E2E_WORK/lv2/$(basename "$HOST_BUNDLE")"
  export LV2_PATH=$E2E_WORK/lv2:$E2E_WORK/presets
}

# The private JACK server and the tests' JACK clients (jack.sh), with the hosts the script starts
# (their PIDs added to HOST_PIDS) ended first on the way out. The exit trap turns errexit off:
# under it, the exit status handed on to jack_exit would end the trap before the server is gone.
HOST_PIDS=()
host_exit() {
  local status=$?
  set +e
  exec 4>&-
  local p
  for p in "${HOST_PIDS[@]}"; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  (exit "$status")
  jack_exit
}

host_jack_begin() { # recorder
  jack_begin "$1"
  trap host_exit EXIT
}

# The grid checker (grid.py) with its arguments.
host_grid() {
  "$HOST_PYTHON" "$host_lib/grid.py" "$@"
}
