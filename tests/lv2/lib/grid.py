"""Onsets of the host-test beat in a host's output, against the host's own grid.

The beat (beat_preset.py) sounds a short kick on every step, each from silence into silence, so
an onset is the first frame above a hair of the floor after a stretch of quiet. The grid is the
host's: a step is an eighth note, step 0 falls on frame START (the frame the host's bar 1 is
played on), and the tempo may change at a beat (given as BPM@BEAT, beats counted from bar 1).
The kick's first sample is silent, so its onset shows a frame or two after the frame it starts
on: that lead is taken from step 0, which the hosts put on a whole frame (the transport's start,
the export's first frame), is reported, and must be at most MAX_LEAD frames.

Usage:
  grid.py onsets AUDIO RATE START STEPS TEMPO [TEMPO@BEAT ...]
      every one of the STEPS steps sounds once, within a frame of its exact place, and nothing
      else sounds; prints the deviations (with GRID_TIMING=report, prints them without judging)
  grid.py passes AUDIO LENGTH START START...
      the passes of LENGTH frames from each START are identical to the frame, and not silent
  grid.py silent AUDIO FROM
      nothing sounds from frame FROM on
  grid.py same WAV WAV
      two exports are the same file, but for the time a PEAK chunk says it was written
AUDIO is a WAV file (16/24/32-bit PCM or 32-bit float) or raw float32 stereo (name ending .raw).
Exits 1 when a check fails.
"""
import os
import struct
import sys
from array import array

QUIET = 1e-4  # below this a frame is silence (a 16-bit export's last bit is 3e-5)
GAP = 256  # frames of silence before an onset
TOLERANCE = 1  # frames
MAX_LEAD = 2  # frames of the kick's silent start


def samples(path):
    """The samples, interleaved, as floats, and the number of channels."""
    if path.endswith(".raw"):
        data = array("f")
        with open(path, "rb") as f:
            data.frombytes(f.read())
        channels = 2
    else:
        with open(path, "rb") as f:
            blob = f.read()
        if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
            sys.exit("grid.py: %s is not a WAV file" % path)
        pos, fmt, data = 12, None, None
        while pos + 8 <= len(blob):
            cid, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
            body = blob[pos + 8:pos + 8 + size]
            if cid == b"fmt ":
                fmt = struct.unpack("<HHIIHH", body[:16])
            elif cid == b"data":
                data = body
            pos += 8 + size + (size & 1)
        if fmt is None or data is None:
            sys.exit("grid.py: %s has no fmt or data chunk" % path)
        tag, channels, _, _, _, bits = fmt
        if tag == 0xFFFE:
            tag = 3 if bits == 32 and b"\x03\x00\x00\x00\x00\x00\x10\x00" in blob[:200] else 1
        if tag == 3 and bits == 32:
            data = array("f", data[:len(data) // 4 * 4])
        elif tag == 1 and bits == 16:
            data = [v / 32768.0 for v in array("h", data[:len(data) // 2 * 2])]
        elif tag == 1 and bits == 24:
            data = [int.from_bytes(data[i:i + 3], "little", signed=True) / 8388608.0
                    for i in range(0, len(data) - 2, 3)]
        elif tag == 1 and bits == 32:
            data = [v / 2147483648.0 for v in array("i", data[:len(data) // 4 * 4])]
        else:
            sys.exit("grid.py: %s: format %d with %d bits is not read here" % (path, tag, bits))
    return data, channels


def read(path):
    """The loudest channel's magnitude of every frame, as a list of floats."""
    data, channels = samples(path)
    return [max(abs(data[i + c]) for c in range(channels))
            for i in range(0, len(data) - channels + 1, channels)]


def find_onsets(level):
    onsets, quiet = [], GAP
    for i, v in enumerate(level):
        if v > QUIET:
            if quiet >= GAP:
                onsets.append(i)
            quiet = 0
        else:
            quiet += 1
    return onsets


def grid(rate, start, steps, tempos):
    """Exact frames (floats) of steps 0..steps-1."""
    changes = sorted(tempos, key=lambda t: t[1])
    out = []
    for k in range(steps):
        beat = k / 2.0
        frame, at = float(start), 0.0
        for i, (bpm, from_beat) in enumerate(changes):
            until = changes[i + 1][1] if i + 1 < len(changes) else None
            if until is not None and beat >= until:
                frame += (until - at) * 60.0 / bpm * rate
                at = until
                continue
            frame += (beat - at) * 60.0 / bpm * rate
            break
        out.append(frame)
    return out


def check_onsets(path, rate, start, steps, tempo_args):
    tempos = []
    for t in tempo_args:
        bpm, _, beat = t.partition("@")
        tempos.append((float(bpm), float(beat or 0)))
    level = read(path)
    onsets = find_onsets(level)
    expected = grid(float(rate), int(start), int(steps), tempos)
    end = expected[-1] + (expected[-1] - expected[-2]) / 2
    problems, deviations = [], []
    inside = [o for o in onsets if expected[0] - 100 <= o < end]
    stray = [o for o in onsets if o < expected[0] - 100]
    if stray:
        problems.append("sound before the first step: onsets at %s" % stray[:5])
    wrong = []
    for k, exact in enumerate(expected):
        near = [o for o in inside if abs(o - exact) < 100]
        if len(near) != 1:
            wrong.append("step %d (frame %.2f): %d onsets" % (k, exact, len(near)))
            continue
        deviations.append(near[0] - exact)
    if wrong:
        problems.append("%d steps not sounded once: %s" % (len(wrong), "; ".join(wrong[:6])))
    extra = [o for o in inside if all(abs(o - e) >= 100 for e in expected)]
    if extra:
        problems.append("onsets off the grid: %s" % extra[:8])
    if deviations and not wrong:
        lead = round(deviations[0])
        if not 0 <= lead <= MAX_LEAD:
            problems.append("step 0 sounds %+.2f frames from its frame" % deviations[0])
        deviations = [d - lead for d in deviations]
        worst = max(deviations, key=abs)
        print("%d of %d steps found (the kick's lead: %d frame); deviation from the grid: min "
              "%+.2f, max %+.2f, worst %+.2f frames; %d within %d frame"
              % (len(deviations), len(expected), lead, min(deviations), max(deviations), worst,
                 sum(1 for d in deviations if abs(d) <= TOLERANCE), TOLERANCE))
        late = [(k, round(d, 2)) for k, d in enumerate(deviations) if abs(d) > TOLERANCE]
        if late and os.environ.get("GRID_TIMING") == "report":
            print("(not judged) %d onsets more than %d frame off the grid" % (len(late), TOLERANCE))
        elif late:
            problems.append("%d onsets more than %d frame off the grid, first %s"
                            % (len(late), TOLERANCE, late[:6]))
    if problems:
        sys.exit("\n".join(problems))


def frames_of(path):
    """Every frame as a tuple of its samples, for comparisons to the bit."""
    data, channels = samples(path)
    return [tuple(data[i:i + channels]) for i in range(0, len(data) - channels + 1, channels)]


def check_passes(path, length, starts):
    length, starts = int(length), [int(s) for s in starts]
    frames = frames_of(path)
    if max(starts) + length > len(frames):
        sys.exit("grid.py: %d frames recorded, a pass of %d from %d needs more"
                 % (len(frames), length, max(starts)))
    reference = frames[starts[0]:starts[0] + length]
    sounding = sum(1 for f in reference if max(map(abs, f)) > QUIET)
    if sounding == 0:
        sys.exit("the first pass is silent")
    for p, start in enumerate(starts[1:], 2):
        other = frames[start:start + length]
        if other != reference:
            diff = next(i for i in range(length) if other[i] != reference[i])
            sys.exit("pass %d (from frame %d) differs from pass 1 (from frame %d) at frame %d of "
                     "the pass" % (p, start, starts[0], diff))
    print("%d passes of %d frames identical to the frame (%d frames sounding in each)"
          % (len(starts), length, sounding))


def check_silent(path, first):
    level = read(path)[int(first):]
    loud = [i for i, v in enumerate(level) if v > QUIET]
    if loud:
        sys.exit("sound %d frames after frame %s" % (loud[0], first))
    print("silent for the %d frames from frame %s" % (len(level), first))


def chunks(path):
    with open(path, "rb") as f:
        blob = f.read()
    out, pos = [], 12
    while pos + 8 <= len(blob):
        cid, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if cid == b"PEAK":
            body = body[:4] + b"\0\0\0\0" + body[8:]  # the time the file was written
        out.append((cid, body))
        pos += 8 + size + (size & 1)
    return blob[:12], out


def check_same(first, second):
    a, b = chunks(first), chunks(second)
    if a != b:
        names = [c for c, _ in a[1]]
        differ = [c.decode() for (c, x), (_, y) in zip(a[1], b[1]) if x != y]
        sys.exit("the exports differ: chunks %s; differing %s" % (names, differ or "layout"))
    data = [len(body) for cid, body in a[1] if cid == b"data"]
    print("identical: %d bytes of sound, every chunk the same (a PEAK chunk's write time aside)"
          % sum(data))


if __name__ == "__main__":
    if len(sys.argv) >= 7 and sys.argv[1] == "onsets":
        check_onsets(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
    elif len(sys.argv) >= 6 and sys.argv[1] == "passes":
        check_passes(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) == 4 and sys.argv[1] == "silent":
        check_silent(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "same":
        check_same(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
