#!/usr/bin/env bash
# End-to-end through a private PulseAudio server and SDL's pulseaudio driver: the server stopped and
# started again while playing and while idle, and its sink suspended while playing; the window's
# notice and the sound must come back by themselves (lib/server_lost.sh).
# Usage: server_lost_pulseaudio_sdl.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Two server starts and about 15 s of play.
E2E_TIME_LIMIT=90
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/server.sh
source "$here/lib/server.sh"
# shellcheck source=lib/server_lost.sh
source "$here/lib/server_lost.sh"
e2e_begin server_lost_pulseaudio_sdl "$@"
lost_run pulseaudio pulseaudio
