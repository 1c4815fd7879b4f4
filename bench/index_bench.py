#!/usr/bin/env python3
"""The index of a collection, whole processes side by side in one run:
`samdsk index` of a folder of varied images against `samdsk ls -r --json` of
the same folder, `index` again with nothing changed, and `find` by name, by
text and --duplicates. Medians and ranges (min-max) of RUNS runs each, taken
in turn; peak memory by GNU time.

    python3 bench/index_bench.py SAMDSK [IMAGES [RUNS [MKIMAGE]]]

  SAMDSK   the samdsk executable (build/release/samdsk)
  IMAGES   how many images the folder holds (2,000 unless given)
  RUNS     runs of each case (5 unless given)
  MKIMAGE  the image builder (default tools/samdsk-mkimage beside SAMDSK)

The images are made by samdsk-mkimage from descriptions written here, each
of its own: one to eight files (BASIC programs of REM lines of words, text
files, CODE of bytes of its own or one of a few shared bodies, so that some
bodies are on many disks), in MGT, EDSK or SAD, a third of them gzipped.
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima "
         "mike november oscar papa quebec romeo sierra tango uniform victor whiskey "
         "xray yankee zulu samplay tune loader music demo game screen sprite").split()
SHARED_BODIES = 20


def make_folder(mkimage, scratch, count):
    rng = random.Random(1992)
    shared = []
    for k in range(SHARED_BODIES):
        path = os.path.join(scratch, "shared%02d.bin" % k)
        with open(path, "wb") as out:
            out.write(bytes(rng.randrange(256) for _ in range(rng.randrange(100, 6000))))
        shared.append(path)
    work = os.path.join(scratch, "work")
    os.makedirs(work)
    folder = os.path.join(scratch, "folder")
    formats = ("mgt", "edsk", "sad")
    for k in range(count):
        lines = ["allocate-as-dos"]
        for f in range(rng.randrange(1, 9)):
            kind = rng.randrange(4)
            name = "%s%d" % (rng.choice(WORDS)[:6].upper(), f)
            source = os.path.join(work, "%d-%d" % (k, f))
            if kind == 0:
                with open(source, "w") as out:
                    for line in range(10, 10 * rng.randrange(2, 30), 10):
                        out.write("%d REM %s\n" % (line, " ".join(rng.choices(WORDS, k=8))))
                lines.append("samfile %s type 16 start 23765 basic %s" % (name, source))
            elif kind == 1:
                with open(source, "w") as out:
                    for _ in range(rng.randrange(2, 40)):
                        out.write(" ".join(rng.choices(WORDS, k=10)) + "\n")
                lines.append("opentype %s text %s" % (name, source))
            elif kind == 2:
                lines.append("samfile %s raw %s" % (name, rng.choice(shared)))
            else:
                with open(source, "wb") as out:
                    out.write(bytes(rng.randrange(256) for _ in range(rng.randrange(10, 3000))))
                lines.append("samfile %s raw %s" % (name, source))
        description = os.path.join(work, "%d.txt" % k)
        with open(description, "w") as out:
            out.write("\n".join(lines) + "\n")
        fmt = formats[k % 3]
        gzip = rng.randrange(3) == 0
        sub = os.path.join(folder, "%02d" % (k // 100))
        os.makedirs(sub, exist_ok=True)
        image = os.path.join(sub, "%05d.%s%s" % (k, fmt, ".gz" if gzip else ""))
        command = [mkimage, "--force", "--format", fmt] + (["--gzip"] if gzip else [])
        subprocess.run(command + [description, image], check=True, stdout=subprocess.DEVNULL)
    shutil.rmtree(work)
    return folder


def timed(command, before=None):
    """Seconds and peak KiB of one run of `command`, output thrown away."""
    if before:
        before()
    start = time.perf_counter()
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if run.returncode not in (0, 1):
        sys.exit("failed: %s\n%s" % (" ".join(command), run.stderr))
    return seconds, int(run.stderr.strip().splitlines()[-1])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    samdsk = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    mkimage = os.path.abspath(sys.argv[4] if len(sys.argv) > 4 else os.path.join(
        os.path.dirname(samdsk), "tools", "samdsk-mkimage"))
    scratch = tempfile.mkdtemp(prefix="samdsk-index-bench-")
    try:
        folder = make_folder(mkimage, scratch, count)
        db = os.path.join(scratch, "index.sqlite")
        fresh = os.path.join(scratch, "fresh.sqlite")

        def no_fresh():
            if os.path.exists(fresh):
                os.remove(fresh)

        subprocess.run([samdsk, "index", "--db", db, "-r", folder], check=True,
                       stderr=subprocess.DEVNULL)
        cases = [
            ("ls -r --json", [samdsk, "ls", "-r", "--json", folder], None),
            ("index, new database", [samdsk, "index", "--db", fresh, "-r", folder], no_fresh),
            ("index again, nothing changed", [samdsk, "index", "--db", db, "-r", folder], None),
            ("find --name 'SAM*'", [samdsk, "find", "--db", db, "--name", "SAM*"], None),
            ("find --text 'samplay tune'", [samdsk, "find", "--db", db, "--text",
                                            "samplay tune"], None),
            ("find --duplicates", [samdsk, "find", "--db", db, "--duplicates"], None),
        ]
        results = {name: [] for name, _, _ in cases}
        for _ in range(runs):
            for name, command, before in cases:
                results[name].append(timed(command, before))
        base = statistics.median(s for s, _ in results["ls -r --json"])
        print("%d images, %d runs each\n" % (count, runs))
        print("| case | median | range | / ls -r --json | peak memory |")
        print("|---|---|---|---|---|")
        for name, _, _ in cases:
            seconds = [s for s, _ in results[name]]
            peak = max(m for _, m in results[name]) / 1024
            print("| %s | %.3f s | %.3f-%.3f s | %.2f | %.1f MiB |" % (
                name, statistics.median(seconds), min(seconds), max(seconds),
                statistics.median(seconds) / base, peak))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
