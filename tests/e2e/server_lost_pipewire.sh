#!/usr/bin/env bash
# End-to-end through a private PipeWire server on the program's own stream: the server stopped
# and started again while playing and while idle, its sink suspended while playing, and the program
# started before its server; the window's notice and the sound must come back by themselves
# (lib/server_lost.sh).
# Usage: server_lost_pipewire.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Four server starts (PipeWire's take seconds each on a busy machine) and about 20 s of play.
E2E_TIME_LIMIT=110
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/server.sh
source "$here/lib/server.sh"
# shellcheck source=lib/server_lost.sh
source "$here/lib/server_lost.sh"
e2e_begin server_lost_pipewire "$@"
lost_run pipewire
