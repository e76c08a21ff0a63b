# The sound the program played, through SDL's disk driver (sourced by the end-to-end scripts).
# The program opens float32 stereo; the driver writes the stream raw, little-endian frames of two
# floats, at the rate the program's status line names. Positions are in frames of that stream,
# which is what the program's timing is measured in.
#
# Left alone, the driver sleeps one buffer's duration (rounded down to whole milliseconds) after
# each write, so its pace drifts with the machine's load by a few percent from second to second,
# and so do the program's step intervals counted in its frames. Here the driver writes into a
# pipe with no delay of its own, and the pacer below drains the pipe into out.raw at exactly the
# stream's rate on the monotonic clock: the driver then runs at that rate, blocked by the pipe.
# shellcheck shell=bash

E2E_FRAME_BYTES=8

# Points SDL's disk driver at the pipe; out.raw is the stream as played.
audio_setup() {
  E2E_STREAM=$E2E_WORK/out.raw
  mkfifo "$E2E_WORK/driver.fifo"
  export SDL_AUDIODRIVER=disk
  export SDL_DISKAUDIOFILE=$E2E_WORK/driver.fifo
  export SDL_DISKAUDIODELAY=0
  unset SDL_AUDIO_FREQUENCY SDL_AUDIO_CHANNELS SDL_AUDIO_FORMAT
}

# Runs in the background until the program closes its end of the pipe. The pipe is shrunk from
# 64 KiB to 16 KiB (2048 frames) so that out.raw lags what the program has mixed by at most
# about 40 ms, plus the driver's own stdio buffer.
audio_start_pacer() {
  python3 - "$E2E_WORK/driver.fifo" "$E2E_STREAM" "$E2E_WORK/program.log" <<'PY' &
import fcntl, os, re, sys, time

fifo, out_path, log_path = sys.argv[1:]
source = os.open(fifo, os.O_RDONLY)  # waits for the program to open the device
try:
    fcntl.fcntl(source, getattr(fcntl, "F_SETPIPE_SZ", 1031), 16384)
except OSError:
    pass
rate = 0
deadline = time.monotonic() + 10
while not rate and time.monotonic() < deadline:
    with open(log_path, errors="replace") as log:
        m = re.search(r"^audio: driver disk, (\d+) Hz", log.read(), re.M)
    rate = int(m.group(1)) if m else 0
    if not rate:
        time.sleep(0.01)
if not rate:
    sys.exit("pacer: the program named no disk driver rate")
chunk = 256 * 8
with open(out_path, "wb", buffering=0) as out:
    start, written = time.monotonic(), 0
    while True:
        due = start + written / 8 / rate
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        data = os.read(source, chunk)
        if not data:
            break
        out.write(data)
        written += len(data)
PY
  # shellcheck disable=SC2034 # ended by session.sh's cleanup
  E2E_PACER_PID=$!
}

# The stream's rate from the program's status line ("audio: driver disk, 48000 Hz, ...").
audio_rate() {
  sed -n 's/^audio: driver disk, \([0-9]*\) Hz.*/\1/p' "$E2E_WORK/program.log" | head -1
}

# Frames written so far.
audio_frames() {
  local bytes=0
  [ -f "$E2E_STREAM" ] && bytes=$(stat -c %s "$E2E_STREAM")
  echo $((bytes / E2E_FRAME_BYTES))
}

audio_reached() { # frame
  [ "$(audio_frames)" -ge "$1" ]
}

# Waits until the stream holds the given number of seconds after a frame.
audio_wait_after() { # frame seconds
  local rate target
  rate=$(audio_rate)
  target=$(awk -v f="$1" -v s="$2" -v r="$rate" 'BEGIN { printf "%d", f + s * r }')
  wait_for 20 audio_reached "$target" ||
    fail "the sound stream stopped before $2 s after frame $1"
}

# The sounds in the stream from a frame on (to a frame, or its end): one line per sound with its
# first and one past its last non-silent frame, its peak, and its spectral centroid in Hz
# (power-weighted) over its first 4096 frames. A sound ends where 20 ms of silence follow;
# silence is what the mixer writes when no voice plays (zeros), so any sample above 1e-5 counts.
audio_sounds() { # from [to]
  python3 - "$E2E_STREAM" "$(audio_rate)" "$1" "${2:--1}" <<'PY'
import cmath, math, sys
from array import array

path, rate, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with open(path, "rb") as f:
    f.seek(first * 8)
    data = f.read() if last < 0 else f.read(max(0, last - first) * 8)
samples = array("f")
samples.frombytes(data[: len(data) // 8 * 8])
if sys.byteorder != "little":
    samples.byteswap()
frames = len(samples) // 2
mono = [(samples[2 * i] + samples[2 * i + 1]) / 2 for i in range(frames)]
loud = [max(abs(samples[2 * i]), abs(samples[2 * i + 1])) > 1e-5 for i in range(frames)]

def fft(x):
    n = len(x)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        for start in range(0, n, size):
            t = 1
            for k in range(size // 2):
                a, b = x[start + k], x[start + k + size // 2] * t
                x[start + k], x[start + k + size // 2] = a + b, a - b
                t *= w
        size *= 2
    return x

def centroid(part):
    n = 4096
    part = part[:n]
    spectrum = fft([complex(v) for v in part] + [0j] * (n - len(part)))
    power = [abs(spectrum[k]) ** 2 for k in range(1, n // 2)]
    total = sum(power)
    return sum((k + 1) * rate / n * p for k, p in enumerate(power)) / total if total else 0.0

gap = rate // 50
i = 0
while i < frames:
    if not loud[i]:
        i += 1
        continue
    start, end, quiet = i, i + 1, 0
    while i < frames and quiet < gap:
        if loud[i]:
            end, quiet = i + 1, 0
        else:
            quiet += 1
        i += 1
    peak = max(abs(v) for v in samples[2 * start : 2 * end])
    print(first + start, first + end, "%.4f" % peak, "%.0f" % centroid(mono[start:end]))
PY
}

# Milliseconds of a number of frames.
frames_ms() {
  awk -v f="$1" -v r="$(audio_rate)" 'BEGIN { printf "%.1f", f * 1000 / r }'
}
