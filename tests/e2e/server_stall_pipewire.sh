#!/usr/bin/env bash
# End-to-end through a private PipeWire server on the program's own stream: the server stopped
# (SIGSTOP) and let go on while playing, after a dropout, and at the program's start; the window
# never waits for it, says so while it is out, and the sound comes back by itself
# (lib/server_stall.sh).
# Usage: server_stall_pipewire.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TIME_LIMIT=110
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/server.sh
source "$here/lib/server.sh"
# shellcheck source=lib/server_lost.sh
source "$here/lib/server_lost.sh"
# shellcheck source=lib/server_stall.sh
source "$here/lib/server_stall.sh"
e2e_begin server_stall_pipewire "$@"
stall_run pipewire
