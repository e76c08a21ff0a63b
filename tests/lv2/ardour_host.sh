#!/usr/bin/env bash
# The plugin in Ardour 7 without its window (ardour7-lua, "None (Dummy)" backend), each run from a
# new session: a MIDI track with the plugin as its instrument, the test beat given by a preset
# (the plugin's beat parameter and "Pattern" at slot 1), the host's tempo map, and bars 1-16
# exported to a float WAV. Every one of the 128 steps must sound once, within a frame of the grid
# of Ardour's tempo map (step 0 on bar 1, an eighth note a step):
# - 48 kHz, 256-frame buffers, 137.5 BPM and 93.7 BPM from bar 9 (the change followed from bar 9);
# - 44.1 kHz, 1024-frame buffers, 120 BPM;
# and the first session, saved, closed, moved to another folder with the beat file gone from where
# it was chosen, reopened and exported again, gives the same file.
# Usage: ardour_host.sh <rytmora.lv2 bundle>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/host.sh
source "$here/lib/host.sh"
# shellcheck source=lib/ardour.sh
source "$here/lib/ardour.sh"
host_begin ardour_host "${1:-}"
ardour_setup

check_grid() { # wav rate steps tempo...
  e2e_log "$(basename "$1"):"
  host_grid onsets "$@" || fail "$(basename "$1"): the steps are off Ardour's grid"
}

ardour_run create "$E2E_WORK/sessions/change" 48000 256 change RY_TEMPO=137.5 RY_TEMPO2=93.7
bar9=$("$HOST_PYTHON" -c "print(32 * 60 / 137.5 * 48000)")
e2e_log "Ardour's bar 9 at frame $ARDOUR_BAR9 (exactly $bar9)"
check_grid export/change.wav 48000 0 128 137.5 93.7@32

ardour_run create "$E2E_WORK/sessions/plain" 44100 1024 plain RY_TEMPO=120
check_grid export/plain.wav 44100 0 128 120

# Moved: the session's folder elsewhere, and the beat no longer where it was chosen from.
mkdir -p "$E2E_WORK/elsewhere"
mv "$E2E_WORK/sessions/change" "$E2E_WORK/elsewhere/change"
mv beat.drm beat.drm.gone
ardour_run open "$E2E_WORK/elsewhere/change" 48000 256 reopened
host_grid same export/change.wav export/reopened.wav ||
  fail "the moved session, reopened, exports another sound"
e2e_log "passed"
