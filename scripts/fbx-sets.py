#!/usr/bin/env python3
"""Sums per-file FBX read timings into sets and prints MB/s per set and reader.

  fbx-sets.py TIMINGS.csv CORPUS_FOLDER [--instructions]

TIMINGS.csv has the columns file,bytes,reader,ok,median_ns (one row per file
and reader; scripts/bench.sh writes it, and so does a side-by-side timing
driver that keeps this format). Files below CORPUS_FOLDER form the corpus
sets: whole, ASCII, binary and its ten largest; every other file is a set of
its own. A file that some reader refuses is left out of every set. A set's
speed is its bytes over the sum of its files' median times. With
--instructions the column holds instruction counts (callgrind's, say), and
a set's figure is instructions per byte."""
import collections
import csv
import os
import sys


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--instructions"):
        sys.exit(__doc__)
    instructions = len(sys.argv) == 4
    rows = list(csv.DictReader(open(sys.argv[1], newline="")))
    corpus = os.path.abspath(sys.argv[2])
    readers = list(dict.fromkeys(r["reader"] for r in rows))
    refused = {r["file"] for r in rows if r["ok"] != "1"}
    time = collections.defaultdict(dict)
    size = {}
    for r in rows:
        if r["file"] in refused:
            continue
        time[r["file"]][r["reader"]] = float(r["median_ns"])
        size[r["file"]] = int(r["bytes"])

    def binary(path):
        with open(path, "rb") as f:
            return f.read(18) == b"Kaydara FBX Binary"

    inside = [f for f in size if os.path.abspath(f).startswith(corpus + os.sep)]
    sets = [("corpus, whole", inside),
            ("corpus, ASCII", [f for f in inside if not binary(f)]),
            ("corpus, binary", [f for f in inside if binary(f)]),
            ("corpus, ten largest", sorted(inside, key=lambda f: -size[f])[:10])]
    sets += [(os.path.basename(f), [f]) for f in size if f not in inside]
    print("%-28s %6s %10s  %s" % ("set", "files", "MB", "  ".join("%16s" % r for r in readers)))
    for name, files in sets:
        if not files:
            continue
        total = sum(size[f] for f in files)
        cells = []
        for reader in readers:
            ns = sum(time[f].get(reader, float("nan")) for f in files)
            if instructions:
                cells.append("%9.2f instr/B" % (ns / total))
            else:
                cells.append("%11.0f MB/s" % (total / 1e6 / (ns / 1e9)))
        print("%-28s %6d %10.2f  %s" % (name, len(files), total / 1e6, "  ".join("%16s" % c for c in cells)))
    if refused:
        print("left out (refused by a reader): " + ", ".join(sorted(os.path.relpath(f, corpus) for f in refused)))


if __name__ == "__main__":
    main()
