"""Onsets of the program's steps in a recording of the sound server's null sink, to the frame.

The window_held runs set every step of every channel with sounds shorter than a step, so each step
sounds the same mix, starts from silence and ends in silence before the next one: a step's onset is
the first frame after a stretch of exact zeros, and its sound is bit for bit the same every time
(float32 all the way from the mixer to the monitor). That makes two things exact:
- a sound whose first frames are the steps' mix starts a step at that frame;
- a sound that resumes after the server dropped out is a piece of that mix: where the piece lies in
  the mix says where its step began, so a dropout that cut a step's start still tells its onset.
A sound that is neither is not a step the program played whole (a late step that some channels
missed, two steps on top of each other) and fails.

Usage:
  onsets.py RECORDING STEP stalls PLAY STOP [LABEL=FRAME ...]
      one Play to Stop with the window thread held at the given frames: every onset on one grid
      of STEP frames (within a frame), none missing or doubled, as many as the time played holds
  onsets.py RECORDING STEP starts SILENCE PLAY:STOP [PLAY:STOP ...]
      Plays after silence: at least SILENCE frames of it before each first onset, and that onset
      on the grid of the onsets that follow it
Prints the figures; exits 1 if a check failed, 2 if the recording cannot be read as steps.
"""
import os
import re
import sys
from collections import Counter

FRAME = 8  # float32 stereo
GAP = 48  # 1 ms of exact zeros ends a sound; inside the mix no such stretch occurs
HEAD = 480  # the first 10 ms of a sound tell whether it is the steps' mix
PIECE = 32  # frames of a resumed sound looked up in the mix
TAIL = 24000  # 0.5 s after Stop still belongs to the play
TOLERANCE = 1  # frames


class Unusable(Exception):
    pass


def silent_runs(data, first, last):
    """(start, end) frames of the stretches of at least GAP zero frames in [first, last), in
    order, found as they are asked for."""
    pattern = re.compile(rb"\x00{%d,}" % (GAP * FRAME))
    for m in pattern.finditer(data, max(0, first) * FRAME, last * FRAME):
        start = -(-m.start() // FRAME)
        end = m.end() // FRAME
        if end - start >= GAP:
            yield start, end


def sound_starts(data, first, last):
    """Frames where sound follows a silent stretch."""
    return [end for _, end in silent_runs(data, first, last) if end < last]


def silence_before(data, frame, at_most):
    """Frames of exact silence just before `frame`, counted back at most `at_most`."""
    last = None
    for run in silent_runs(data, frame - at_most, frame):
        last = run
    return frame - last[0] if last and last[1] == frame else 0


class Mix:
    """The steps' mix: the sound that most sound starts in the recording begin with."""

    def __init__(self, data, starts):
        heads = Counter(data[s * FRAME : (s + HEAD) * FRAME] for s in starts)
        if not heads:
            raise Unusable("no sound at all in the recording")
        head, count = heads.most_common(1)[0]
        if count < 3:
            raise Unusable(
                f"no sound repeats: {len(starts)} sounds, the most common start {count} times; "
                "the steps are not the same mix or never end in silence")
        self.head = head
        # The whole mix, up to the silence after it, as most of those sounds have it: a step cut
        # short by Stop or run into by a late one does not count.
        bodies = Counter()
        for s in starts:
            if data[s * FRAME : (s + HEAD) * FRAME] == head:
                end = next(silent_runs(data, s, s + 10 * 48000), (s, s))[0]
                bodies[data[s * FRAME : end * FRAME]] += 1
        self.body = bodies.most_common(1)[0][0]
        self.frames = len(self.body) // FRAME

    def offset_of(self, data, frame):
        """Where in the mix the sound at `frame` lies (0: its start), or None if not in it."""
        piece = data[frame * FRAME : (frame + PIECE) * FRAME]
        at = self.body.find(piece)
        while at >= 0 and at % FRAME:
            at = self.body.find(piece, at + 1)
        return None if at < 0 else at // FRAME


class Steps:
    """The steps heard between two frames: onsets seen, onsets of steps whose start a dropout cut,
    the dropouts, and stray sounds."""

    def __init__(self, data, mix, first, last):
        self.onsets = []  # (frame, how): "seen", or "cut <n>" where a dropout took n frames
        self.dropouts = []  # (frame the sound resumed at, onset of its step, moved by frames)
        self.strays = []  # frames of sounds that are not the steps' mix
        for start in sound_starts(data, first, last):
            offset = mix.offset_of(data, start)
            if offset is None:
                self.strays.append(start)
            elif offset == 0:
                self.onsets.append((start, "seen"))
            elif self.onsets and start - offset < self.onsets[-1][0] + mix.frames:
                # A piece of the last step's sound: where it lies in the mix says whether the
                # dropout only cut sound or also moved the rest of the step.
                onset = self.onsets[-1][0]
                self.dropouts.append((start, onset, start - offset - onset))
            else:
                self.onsets.append((start - offset, f"cut {offset}"))
                self.dropouts.append((start, start - offset, 0))

    def frames(self):
        return [o for o, _ in self.onsets]


def phase_of(frames, step):
    """The grid most onsets lie on exactly, as a phase in [0, step)."""
    phases = Counter(f % step for f in frames)
    return phases.most_common(1)[0][0]


def off_grid(frame, phase, step):
    return (frame - phase + step // 2) % step - step // 2


def wrong_gaps(frames, step):
    """(onset after the gap, steps the gap spans) where consecutive onsets are not one step apart:
    0 steps is a doubled step, 2 or more are missing ones."""
    spans = [(b, round((b - a) / step)) for a, b in zip(frames, frames[1:])]
    return [(b, k) for b, k in spans if k != 1]


def fits(onsets, expected):
    """Whether a play of `expected` steps' time holds `onsets` steps. The first step comes up to a
    step after Play (the clock keeps its count from the last Stop) and is heard one lead later, and
    Stop silences at once what the lead still held: up to two steps fewer, one more at most."""
    return expected - 2.0 <= onsets <= expected + 1.0


def missing_and_doubled(wrong):
    return sum(k - 1 for _, k in wrong if k > 1), sum(1 for _, k in wrong if k == 0)


def listing(onsets, phase, step):
    """Each onset with its distance from the grid, eight to a line."""
    cells = []
    for frame, how in onsets:
        mark = "" if how == "seen" else f" ({how})"
        cells.append(f"{frame}:{off_grid(frame, phase, step):+d}{mark}")
    return ["    " + "  ".join(cells[i : i + 8]) for i in range(0, len(cells), 8)]


# PipeWire's own graph, stalled on a loaded machine, can move its sink's timeline by whole quanta
# after a dropout: the client is never told, and the program's frames cannot follow. With
# ONSETS_SERVER_MOVES set (the PipeWire runs), such a move is the server's: the onsets after it are
# judged on the grid moved with it. Nothing else may move: a step the program sounded late shows
# as an onset off the grid or a step missing, with no dropout that moved it.
SERVER_MOVES = bool(os.environ.get("ONSETS_SERVER_MOVES"))
QUANTUM = 256


def server_move(moved):
    return SERVER_MOVES and moved != 0 and moved % QUANTUM == 0


def shift_at(steps, frame):
    """What the server's moves before `frame` moved it by."""
    return sum(moved for resumed, _, moved in steps.dropouts
               if server_move(moved) and resumed <= frame)


def report_dropouts(steps, failures):
    for resumed, onset, moved in steps.dropouts:
        print(f"  dropout: the sound resumed at {resumed}, {resumed - onset - moved} frames into "
              f"the step at {onset}" + (f", the rest of it moved by {moved:+d} frames" if moved
                                       else ", nothing moved") +
              (" by the server's own timeline" if server_move(moved) else ""))
        if moved and not server_move(moved):
            failures.append(f"a dropout at frame {resumed} moved the step at {onset} by {moved:+d} "
                            "frames")
    for frame in steps.strays:
        print(f"  sound at {frame} is not the steps' mix (channels out of step, or steps on top "
              "of each other)")
        failures.append(f"a sound at frame {frame} that is not a whole step")


def check_stalls(data, step, play, stop, marks):
    mix = Mix(data, sound_starts(data, play, stop + TAIL))
    steps = Steps(data, mix, play, stop + TAIL)
    frames = steps.frames()
    if len(frames) < 3:
        raise Unusable(f"{len(frames)} steps heard between Play and Stop")
    phase = phase_of([f - shift_at(steps, f) for f in frames], step)
    failures = []
    print(f"the steps' mix: {mix.frames} frames; grid of {step} frames at phase {phase}")

    intervals = sorted(b - a for a, b in zip(frames, frames[1:]))
    print(f"median interval between onsets: {intervals[len(intervals) // 2]} frames")

    bounds = [("before the first stall", play)] + marks + [("", stop + TAIL)]
    wrong = wrong_gaps(frames, step)
    for (label, begin), (_, end) in zip(bounds, bounds[1:]):
        part = [(f, how) for f, how in steps.onsets if begin <= f < end]
        distances = [off_grid(f - shift_at(steps, f), phase, step) for f, _ in part]
        worst = max(distances, key=abs) if distances else 0
        off = sum(1 for d in distances if abs(d) > TOLERANCE)
        missing, doubled = missing_and_doubled([(b, k) for b, k in wrong if begin <= b < end])
        print(f"{label}: {len(part)} onsets from frame {begin}; the worst {worst:+d} frames from "
              f"the grid, {off} more than {TOLERANCE} off; {missing} steps missing, "
              f"{doubled} doubled")
        for line in listing(part, phase, step):
            print(line)
        if off or missing or doubled:
            failures.append(f"{label}: {off} of {len(part)} onsets off the grid, the worst by "
                            f"{worst:+d} frames ({worst / 48:+.1f} ms); {missing} steps missing, "
                            f"{doubled} doubled")
    report_dropouts(steps, failures)

    # The first step sounds one step after Play, the last before Stop: whole steps in between.
    expected = (stop - play) / step
    missing, doubled = missing_and_doubled(wrong)
    print(f"{len(frames)} onsets in {(stop - play) / 48000:.2f} s of play: {expected:.1f} steps "
          f"(each {step} frames), {missing} missing and {doubled} doubled in all")
    if not fits(len(frames), expected):
        failures.append(f"{len(frames)} onsets where the time played holds {expected:.1f} steps")
    return failures


def unmoved(frames, step, n):
    """The onsets with the server's moves taken out. A move can also fall in the silence between
    two steps, where no dropout shows it: one gap between onsets longer or shorter than a step
    by whole quanta (at most two). Only with ONSETS_SERVER_MOVES; a step sounded late by the
    program moves the gap by anything but whole quanta, or moves it back at the next step."""
    if not SERVER_MOVES:
        return frames
    gaps = [b - a - step for a, b in zip(frames, frames[1:])]
    out, shift = [frames[0]], 0
    for i, moved in enumerate(gaps):
        settled = i + 1 == len(gaps) or abs(gaps[i + 1]) <= TOLERANCE
        if server_move(moved) and abs(moved) <= 2 * QUANTUM and settled:
            shift += moved
            print(f"  Play {n}: the server's timeline moved by {moved:+d} frames before "
                  f"{frames[i + 1]}")
        out.append(frames[i + 1] - shift)
    return out


def check_starts(data, step, silence, runs):
    every = []
    for play, stop in runs:
        every += sound_starts(data, play, stop + TAIL)
    mix = Mix(data, every)
    failures = []
    print(f"the steps' mix: {mix.frames} frames")
    for n, (play, stop) in enumerate(runs, 1):
        steps = Steps(data, mix, play, stop + TAIL)
        frames = steps.frames()
        if len(frames) < 4:
            failures.append(f"Play {n}: {len(frames)} steps heard")
            print(f"Play {n}: {len(frames)} steps heard between frames {play} and {stop}")
            continue
        frames = unmoved(frames, step, n)
        first = frames[0]
        quiet = silence_before(data, first, 2 * silence)
        phase = phase_of(frames[1:], step)
        lead = off_grid(first, phase, step)
        followers = [off_grid(f, phase, step) for f in frames[1:]]
        worst = max(followers, key=abs)
        missing, doubled = missing_and_doubled(wrong_gaps(frames, step))
        expected = (stop - play) / step
        quiet_text = f"{quiet / 48000:.2f} s of" if quiet < 2 * silence else "a long"
        print(f"Play {n} after {quiet_text} silence: first onset at {first}, "
              f"{lead:+d} frames from the grid of the {len(followers)} that follow "
              f"(worst of those {worst:+d}), {missing} missing, {doubled} doubled, "
              f"{len(frames)} onsets in {expected:.1f} steps of play")
        for line in listing(steps.onsets, phase, step):
            print(line)
        report_dropouts(steps, failures)
        if quiet < silence:
            failures.append(f"Play {n}: only {quiet / 48000:.2f} s of silence before its first "
                            f"step, not {silence / 48000:.1f} s")
        if abs(lead) > TOLERANCE:
            failures.append(f"Play {n}: the first onset {lead:+d} frames ({lead / 48:+.1f} ms) "
                            "from the grid of the steps that follow it")
        if any(abs(d) > TOLERANCE for d in followers) or missing or doubled:
            failures.append(f"Play {n}: the steps after the first off one grid (worst {worst:+d} "
                            f"frames), {missing} missing, {doubled} doubled")
        if not fits(len(frames), expected):
            failures.append(f"Play {n}: {len(frames)} onsets where the time played holds "
                            f"{expected:.1f} steps")
    return failures


def main(argv):
    if len(argv) < 5 or argv[3] not in ("stalls", "starts"):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    step = int(argv[2])
    try:
        if argv[3] == "stalls":
            marks = []
            for mark in argv[6:]:
                label, frame = mark.rsplit("=", 1)
                marks.append((label, int(frame)))
            failures = check_stalls(data, step, int(argv[4]), int(argv[5]), marks)
        else:
            runs = [tuple(int(v) for v in run.split(":")) for run in argv[5:]]
            failures = check_starts(data, step, int(argv[4]), runs)
    except Unusable as e:
        print(f"FAIL: {e}")
        return 2
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
