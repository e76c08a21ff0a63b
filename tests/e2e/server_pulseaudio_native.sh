#!/usr/bin/env bash
# End-to-end through a private PulseAudio server on the program's own stream (the default output):
# tempo and onsets in the sink's own frames, then the idle close and a pad that opens the stream
# again (lib/server.sh).
# Usage: server_pulseaudio_native.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/server.sh
source "$here/lib/server.sh"
e2e_begin server_pulseaudio_native "$@"
server_run pulseaudio native
