#!/usr/bin/env bash
# End-to-end through a private PipeWire server (its PulseAudio layer) on the program's own stream:
# the window thread stopped for 0.1 s, 0.5 s and 2 s while the program plays, then Play after the
# idle close; every onset must stay on one grid of the sink's frames (lib/window_held.sh).
# Usage: window_held_pipewire.sh <path to rytmora> <path to hold_thread>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Setting up the pattern, three stalls 3 s apart and three starts after 5 s of silence: about a
# minute on a quiet machine, the limit leaves room for a loaded one.
E2E_TIME_LIMIT=170
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/server.sh
source "$here/lib/server.sh"
# shellcheck source=lib/window_held.sh
source "$here/lib/window_held.sh"
# Before e2e_begin, which moves into its temp folder.
HELD_TOOL=$(readlink -f "${2:-}" || true)
# PipeWire's graph, stalled by a loaded machine, may move its sink's timeline by whole quanta after
# a dropout, which no client can follow: such a move is judged as the server's (lib/onsets.py).
export ONSETS_SERVER_MOVES=1
e2e_begin window_held_pipewire "$@"
held_run pipewire
