#!/usr/bin/env python3
"""Makes a synthetic tree shaped like a full TeX distribution, for timing ls-R rebuilds.

Usage: gen_tree.py ROOT [BREADTH]

BREADTH 1 gives about 250,000 names in about 25,000 directories, at the depths
and with the name lengths of a real texmf-dist (fonts/<kind>/<foundry>/<family>,
tex/<format>/<package>, doc/..., source/...). BREADTH 10 gives ten times as many
packages and families side by side. Files are hard links to one empty file, so a
big tree costs directory entries only. Does nothing when ROOT already exists.
"""
import os
import random
import sys

root = sys.argv[1]
breadth = int(sys.argv[2]) if len(sys.argv) > 2 else 1
if os.path.exists(root):
    sys.exit(0)
rng = random.Random(1)
os.makedirs(root)
links = 0


def blank():
    # One empty file per 60,000 names: file systems cap the links of a file.
    path = os.path.join(root, ".blank%d" % (links // 60000))
    if links % 60000 == 0:
        open(path, "w").close()
    return path

syll = ["cm", "ec", "lm", "tx", "px", "ams", "bera", "fira", "libertine", "nimbus", "urw",
        "roman", "sans", "mono", "math", "sym", "bold", "ital", "cond", "ext", "tikz", "pgf",
        "beamer", "graphic", "color", "table", "float", "cap", "hyper", "ref", "bib", "cite"]
exts = {"tfm": ".tfm", "type1": ".pfb", "afm": ".afm", "vf": ".vf", "enc": ".enc",
        "map": ".map", "source": ".mf", "opentype": ".otf"}


def word(lo=1, hi=3):
    return "".join(rng.choice(syll) for _ in range(rng.randint(lo, hi)))


def files(directory, count, ext):
    global links
    os.makedirs(directory, exist_ok=True)
    for i in range(count):
        name = "%s%s%d%s" % (word(1, 2), rng.choice(["", "-", "_"]), i, ext)
        try:
            os.link(blank(), os.path.join(directory, name))
            links += 1
        except FileExistsError:
            pass


dirs = 0
for f in range(1200 * breadth):  # font families: one directory per kind
    foundry, family = word(1, 1) + str(f % 40), word(1, 2) + str(f)
    for kind in rng.sample(sorted(exts), 4):
        files(os.path.join(root, "fonts", kind, foundry, family), rng.randint(4, 14), exts[kind])
        dirs += 1
for p in range(3200 * breadth):  # packages: code, documentation and sources
    name = word(2, 3) + str(p)
    fmt = rng.choice(["latex", "generic", "plain", "context", "luatex"])
    files(os.path.join(root, "tex", fmt, name), rng.randint(3, 20), ".sty")
    for sub in range(rng.randint(0, 4)):
        files(os.path.join(root, "tex", fmt, name, "sub" + str(sub), word(1, 1)),
              rng.randint(2, 12), ".tex")
        dirs += 1
    files(os.path.join(root, "doc", fmt, name), rng.randint(2, 40), ".pdf")
    files(os.path.join(root, "source", fmt, name), rng.randint(1, 8), ".dtx")
    dirs += 3
print("made", root, "with about", dirs, "directories")
