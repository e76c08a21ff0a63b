"""The beat the host tests play, and the LV2 preset and state that hand it to the plugin.

The beat is a pattern file in the program's layout with one channel: Kick 2 (a 30 ms sound) on
every one of the 32 steps, so that each step starts from silence and ends in silence well before
the next one, at any tempo the tests use. The preset is a bundle of its own (put on LV2_PATH) whose
state holds the beat's path under the plugin's beat parameter, and the "Pattern" port at slot 1:
Ardour applies it through load_preset. The same state as a state folder (DIR/state/state.ttl) is
what jalv loads with -l: jalv 1.6's "preset" command finds the preset but leaves the plugin without
its beat.

Usage: beat_preset.py DIR PLUGIN_URI BEAT_PARAM [PATTERN_SYMBOL]
Writes DIR/beat.drm, DIR/presets/rytmora-test.lv2/ and DIR/state/; prints the preset's URI.
"""
import os
import struct
import sys

WAVES = b"/opt/rytmora/waves/"
KICK_2 = 1
PRESET = "urn:rytmora:test:hostbeat"
LABEL = "Host test beat"


def counted(text):
    return struct.pack("<h", len(text)) + text


def write_beat(path):
    out = struct.pack("<i", len(WAVES)) + WAVES + struct.pack("<h", 250)
    for channel in range(8):
        on = channel == 0
        out += counted(WAVES + b"01 KICK 2" if on else b"")
        out += struct.pack("<hh", -1 if on else 0, 0)  # active, reserved
        out += struct.pack("<32h", *[150 * s + 75 if on else 0 for s in range(32)])
        out += struct.pack("<32h", *[1 if on else 0 for s in range(32)])
        out += counted(WAVES if on else b"") + struct.pack("<h", KICK_2 if on else 0)
        out += struct.pack("<iii", 0, 0, 7350)  # full volume, centre, the sound's own pitch
    out += struct.pack("<21h", *range(21))
    with open(path, "wb") as f:
        f.write(out)


def turtle_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_preset(folder, uri, param, symbol, beat, subject=PRESET):
    os.makedirs(folder, exist_ok=True)
    prefixes = ("@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")
    with open(os.path.join(folder, "manifest.ttl"), "w") as f:
        f.write(prefixes + "<%s> a pset:Preset ;\n  lv2:appliesTo <%s> ;\n"
                "  rdfs:seeAlso <beat.ttl> .\n" % (PRESET, uri))
    port = ""
    if symbol:
        port = "  lv2:port [ lv2:symbol %s ; pset:value 1.0 ] ;\n" % turtle_string(symbol)
    body = ("<%s> a pset:Preset ;\n  lv2:appliesTo <%s> ;\n  rdfs:label %s ;\n%s"
            "  state:state [ <%s> %s^^atom:Path ] .\n"
            % (subject, uri, turtle_string(LABEL), port, param, turtle_string(beat)))
    with open(os.path.join(folder, "beat.ttl"), "w") as f:
        f.write(prefixes + body)
    # The state folder: the same description of the file itself.
    state = os.path.join(os.path.dirname(os.path.dirname(folder)), "state")
    os.makedirs(state, exist_ok=True)
    with open(os.path.join(state, "state.ttl"), "w") as f:
        f.write(prefixes + body.replace("<%s> a pset:Preset" % subject, "<> a pset:Preset", 1))


def main(folder, uri, param, symbol=""):
    os.makedirs(folder, exist_ok=True)
    beat = os.path.abspath(os.path.join(folder, "beat.drm"))
    write_beat(beat)
    write_preset(os.path.join(folder, "presets", "rytmora-test.lv2"), uri, param, symbol, beat)
    print(PRESET)


if __name__ == "__main__":
    main(*sys.argv[1:])
