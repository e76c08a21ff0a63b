#!/usr/bin/env bash
# End-to-end through a private PulseAudio server: Rec Wave records the server's default input, the
# null sink's monitor, while the program's output has closed for idleness, so the sink is idle;
# Pad 1 a second after Rec Wave, Stop Rec 3.4 s after it, then Save Wave As. The monitor of an
# idle sink delivers nothing until something plays, so a recording that began with what the
# server delivered began at the pad and lost the second before it. The pad must not lie earlier
# in the file than it was pressed, and the file must last from Rec Wave to Stop Rec. It may lie
# later: the pad's own stream opens on the idle sink, which has rendered silence ahead of it
# (measured: up to 0.7 s here; see the notes on sound servers), and that is playback's delay.
# Usage: record_pulseaudio.sh <path to rytmora>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"
# shellcheck source=lib/server.sh
source "$here/lib/server.sh"
e2e_begin record_pulseaudio "$@"

REC_WAVE=(7890 4000 1065 375)
STOP_REC=(7890 4470 1065 375)

E2E_REPO=$(cd "$here/../.." && pwd)
E2E_SERVER_DIR=$E2E_WORK/server
trap server_exit EXIT
"$E2E_REPO/scripts/sound-server" start pulseaudio "$E2E_SERVER_DIR" >"$E2E_WORK/server-start.log" 2>&1 ||
  fail "the pulseaudio server did not start: $(tail -3 "$E2E_WORK/server-start.log")"
# shellcheck disable=SC1091
source "$E2E_SERVER_DIR/env"
unset SDL_AUDIODRIVER RYTMORA_AUDIO SDL_DISKAUDIOFILE SDL_DISKAUDIODELAY
SERVER_OUTPUT=pulseaudio-native
server_start_program
# No recorder of the monitor here: the sink must be idle when Rec Wave starts.
wait_for 15 no_program_stream || fail "the program's stream did not close while idle"

# Waits until $1 seconds after the time $2 (seconds since the epoch).
sleep_until() {
  local left
  left=$(awk -v d="$1" -v t="$2" -v now="$(date +%s.%N)" 'BEGIN { l = t + d - now; print (l > 0 ? l : 0) }')
  sleep "$left"
}

click_control "${REC_WAVE[@]}"
rec_at=$CLICK_TIME
sleep_until 1.0 "$rec_at"
click_control $SERVER_PAD_LEFT $SERVER_PAD_TOP $SERVER_PAD_W $SERVER_PAD_H
pad_at=$CLICK_TIME
sleep_until 3.4 "$rec_at"
click_control "${STOP_REC[@]}"
stop_at=$CLICK_TIME

menu_choose "Save Wave As..."
file_dialog_enter "Save As" "$E2E_WORK/take"
wait_for 5 test -s "$E2E_WORK/take.wav" || fail "no $E2E_WORK/take.wav after Save Wave As"

verdict=$(python3 - "$E2E_WORK/take.wav" "$rec_at" "$pad_at" "$stop_at" <<'PY'
import struct, sys, wave

path, rec, pad, stop = sys.argv[1], *map(float, sys.argv[2:])
with wave.open(path) as w:
    rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
    frames = w.getnframes()
    data = w.readframes(frames)
if width != 2:
    print(f"the take is {8 * width}-bit, expected the default 16-bit")
    sys.exit()
samples = struct.unpack(f"<{len(data) // 2}h", data)
first = next((i // channels for i, v in enumerate(samples) if abs(v) > 300), None)
length = frames / rate
wanted_length = stop - rec
if first is None:
    print(f"no sound of Pad 1 in the take ({length:.3f} s)")
    sys.exit()
onset = first / rate
expected = pad - rec
if length < wanted_length - 0.15:
    print(f"the take lasts {length:.3f} s for {wanted_length:.3f} s from Rec Wave to Stop Rec")
elif not expected - 0.1 <= onset <= expected + 1.5:
    print(f"Pad 1, pressed {expected:.3f} s after Rec Wave, lies at {onset:.3f} s in the take")
else:
    print(f"ok: Pad 1 pressed at {expected:.3f} s lies at {onset:.3f} s; the take lasts {length:.3f} s for {wanted_length:.3f} s")
PY
)
case $verdict in
  ok:*) e2e_log "${verdict#ok: }" ;;
  *) fail "$verdict" ;;
esac
e2e_quit_program
e2e_log "passed"
