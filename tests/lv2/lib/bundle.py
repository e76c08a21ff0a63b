"""What the host tests need to know of an LV2 bundle, read from its Turtle through `sordi`:
the plugin's URI (the one with a stereo output, when the bundle holds more), the parameter it
offers for a beat file (patch:writable of range atom:Path) and the symbol of its "Pattern" port.
Prints shell assignments: LV2_URI=..., LV2_BEAT_PARAM=..., LV2_PATTERN_SYMBOL=... (empty when the
plugin has no such port), or exits 1 naming what is missing.

Usage: bundle.py BUNDLE_DIR
"""
import glob
import os
import re
import shlex
import subprocess
import sys
from collections import defaultdict

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
RDFS_RANGE = "http://www.w3.org/2000/01/rdf-schema#range"
PATCH_WRITABLE = "http://lv2plug.in/ns/ext/patch#writable"
ATOM_PATH = "http://lv2plug.in/ns/ext/atom#Path"
TRIPLE = re.compile(r'^(<[^>]*>|_:\S+)\s+<([^>]*)>\s+(<[^>]*>|_:\S+|".*"(?:\^\^<[^>]*>|@\S+)?)\s*\.\s*$')


def node(text):
    if text.startswith("<"):
        return text[1:-1]
    if text.startswith('"'):
        return text[1:text.rindex('"')]
    return text


def triples(bundle):
    out = defaultdict(lambda: defaultdict(list))
    for ttl in sorted(glob.glob(os.path.join(bundle, "*.ttl"))):
        base = "file://" + os.path.abspath(ttl)
        text = subprocess.run(["sordi", "-i", "turtle", "-o", "ntriples", ttl, base], check=True,
                              capture_output=True, text=True).stdout
        for line in text.splitlines():
            m = TRIPLE.match(line)
            if m:
                # Blank node labels are per file.
                s, p, o = (node(x) if not x.startswith("_:") else ttl + x for x in m.groups())
                out[s][p].append(o)
    return out


def main(bundle):
    g = triples(bundle)
    plugins = [s for s, props in g.items() if LV2 + "Plugin" in props.get(RDF_TYPE, [])]
    if not plugins:
        sys.exit("bundle.py: no lv2:Plugin in %s" % bundle)

    def audio_outputs(p):
        return sum(1 for port in g[p].get(LV2 + "port", [])
                   if {LV2 + "AudioPort", LV2 + "OutputPort"} <= set(g[port].get(RDF_TYPE, [])))

    stereo = [p for p in sorted(plugins) if audio_outputs(p) == 2]
    uri = (stereo or sorted(plugins))[0]
    paths = [w for w in g[uri].get(PATCH_WRITABLE, []) if ATOM_PATH in g[w].get(RDFS_RANGE, [])]
    if not paths:
        sys.exit("bundle.py: %s offers no patch:writable parameter of range atom:Path" % uri)
    pattern = [g[port][LV2 + "symbol"][0] for port in g[uri].get(LV2 + "port", [])
               if g[port].get(LV2 + "name") == ["Pattern"] and g[port].get(LV2 + "symbol")]
    print("LV2_URI=%s" % shlex.quote(uri))
    print("LV2_BEAT_PARAM=%s" % shlex.quote(paths[0]))
    print("LV2_PATTERN_SYMBOL=%s" % shlex.quote(pattern[0] if pattern else ""))


if __name__ == "__main__":
    main(sys.argv[1])
