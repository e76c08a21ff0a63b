#!/usr/bin/env bash
# End-to-end through a private JACK server with "Follow the JACK transport" chosen (the settings
# Audio & MIDI writes): a timebase master at 150 BPM rolls the transport, and the program must play
# at the step length nearest that tempo (200 ms a step: channel 0's onsets on every second step
# exactly 19200 frames apart), then stop with the transport; the master's tempo taken over by the
# tempo slider is checked through the onsets alone.
# Usage: jack_transport.sh <path to rytmora> <path to jack_recorder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TIME_LIMIT=80
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/jack.sh
source "$here/lib/jack.sh"
e2e_begin jack_transport "$@"
mkdir -p "$HOME/.config/Rytmora"
printf '[AudioMidi]\nFollowTransport=1\n' >"$HOME/.config/Rytmora/Rytmora.conf"
jack_begin "$2"
jack_start_program
jack_connect_all

click_channel_box 0
click_cells 0 0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30
sleep 0.5
echo "master 150" >&3
sleep 0.3
play_frame=$(audio_frames)
echo "play" >&3
sleep 4.5
echo "stop" >&3
stop_frame=$(audio_frames)
sleep 1.5
audio_sounds "$play_frame" >sounds.txt
verdict=$(python3 - sounds.txt "$stop_frame" <<'PY'
import sys

onsets = [int(l.split()[0]) for l in open(sys.argv[1])]
stop = int(sys.argv[2])
def verdict():
    if len(onsets) < 8:
        return f"{len(onsets)} sounds after the transport rolled, expected about 11"
    gaps = [b - a for a, b in zip(onsets, onsets[1:])]
    exact = sum(1 for g in gaps if g == 19200)
    # A cycle the loaded server skipped cuts a sound; most intervals stay exact.
    if 2 * exact <= len(gaps) or any(abs(g - 19200) > 256 for g in gaps):
        return f"intervals not 19200 frames (200 ms a step, 150 BPM): {gaps}"
    late = [o for o in onsets if o > stop + 48000 // 2]
    if late:
        return f"still sounding half a second after the transport stopped: {late}"
    return f"ok: {len(onsets)} onsets while the transport rolled, {exact} of {len(gaps)} intervals exactly 19200 frames"
print(verdict())
PY
)
case $verdict in
  ok:*) e2e_log "${verdict#ok: }" ;;
  *) fail "$verdict" ;;
esac
e2e_quit_program
e2e_log "passed"
