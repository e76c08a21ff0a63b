"""The beat the command-line tests render: a pattern file written byte by byte in the program's
pattern layout, and what its MIDI export must hold.

Usage: beat.py write PATH          writes the pattern file
       beat.py check-midi PATH     checks a MIDI export of it (one loop) with mido
"""
import math
import struct
import sys

WAVES = b"/opt/rytmora/waves/"
LONG_NAMES = {0: b"01 KICK 1", 5: b"02 SNARE 2", 8: b"03 CLOSED HH", 9: b"03 OPEN HH",
              13: b"06 CRASH", 16: b"07 RIDE", 17: b"09 TAMBOURINE", 18: b"10 TOM 1"}
# channel: (kit sound, steps, volume in hundredths of a dB, pan, pitch slider)
CHANNELS = [
    (0, [0, 8, 16, 24], -900, 0, 7500),
    (5, [8, 24], -600, 2000, 7500),
    (8, list(range(0, 32, 2)), -1200, -3000, 7500),
    (9, [14, 30], -900, 3000, 7500),
    (13, [0], -1500, 0, 7500),
    (16, [4, 12, 20, 28], -1800, 5000, 7000),
    (17, [6, 22], -700, -5000, 8000),
    (18, [28], -300, 0, 7500),
]
TEMPO_SLIDER = 250  # 250 ms a step: 120 BPM, 8 s for the 32 steps
GM_NOTES = {0: 36, 5: 38, 8: 42, 9: 46, 13: 49, 16: 51, 17: 54, 18: 50}


def counted(text):
    return struct.pack("<h", len(text)) + text


def write(path):
    out = struct.pack("<i", len(WAVES)) + WAVES + struct.pack("<h", TEMPO_SLIDER)
    for kit, steps, volume, pan, pitch in CHANNELS:
        out += counted(WAVES + LONG_NAMES[kit])
        out += struct.pack("<hh", -1, 0)  # active, reserved
        out += struct.pack("<32h", *[150 * s + 75 if s in steps else 0 for s in range(32)])
        out += struct.pack("<32h", *[1 if s in steps else 0 for s in range(32)])
        out += counted(WAVES) + struct.pack("<h", kit)
        out += struct.pack("<iii", volume, pan, pitch)
    out += struct.pack("<21h", *range(21))
    with open(path, "wb") as f:
        f.write(out)


def check_midi(path):
    import mido

    mid = mido.MidiFile(path)
    problems = []
    if (mid.type, mid.ticks_per_beat, len(mid.tracks)) != (1, 480, 9):
        problems.append("type %d, %d ticks per beat, %d tracks; expected 1, 480, 9"
                        % (mid.type, mid.ticks_per_beat, len(mid.tracks)))
    tempos = [(m.tempo) for m in mid.tracks[0] if m.type == "set_tempo"]
    if tempos != [500000]:
        problems.append("tempo events %s, expected one of 500000 us per quarter" % tempos)
    for c, (kit, steps, volume, _, _) in enumerate(CHANNELS):
        track = mid.tracks[1 + c]
        now, notes = 0, []
        for m in track:
            now += m.time
            if m.type == "note_on" and m.velocity > 0:
                if m.channel != 9:
                    problems.append("channel %d: a note on MIDI channel %d" % (c + 1, m.channel + 1))
                seconds = mido.tick2second(now, mid.ticks_per_beat, 500000)
                notes.append((round(seconds, 6), m.note, m.velocity))
        # A normal hit is velocity 100 at full volume, scaled by the channel's volume.
        velocity = max(1, min(127, round(100 * 10 ** (volume / 4000))))
        expected = [(s * 0.25, GM_NOTES[kit], velocity) for s in steps]
        if notes != expected:
            problems.append("channel %d: notes %s, expected %s" % (c + 1, notes, expected))
    if problems:
        sys.exit("\n".join(problems))
    print("MIDI: %d tracks, %d notes as expected" % (len(mid.tracks),
                                                  sum(len(ch[1]) for ch in CHANNELS)))


if __name__ == "__main__":
    {"write": write, "check-midi": check_midi}[sys.argv[1]](sys.argv[2])
