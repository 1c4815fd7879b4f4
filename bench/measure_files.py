#!/usr/bin/env python3
"""Measures `samdsk get` of a full disk as a whole process, side by side
with cat copying the image itself, and prints the figures of bench/README.md.

The disk: 80 CODE files of 9,681 bytes (19 sectors each, 1,520 of the
1,560 data sectors), built with samdsk-mkimage. `get` writes each file
(under a temporary name, flushed, renamed) and the manifest into a folder of
the scratch directory; cat writes the 819,200-byte image once, also flushed
(`sync FILE`, as get flushes each file), and `samdsk cat` of one file is
set beside cat of the whole image.

Usage: bench/measure_files.py [SAMDSK] [MKIMAGE] [RUNS]
  SAMDSK   the executable (default build/release/samdsk)
  MKIMAGE  the image builder (default build/release/tools/samdsk-mkimage)
  RUNS     runs of each command, after one warm-up (default 11)
Needs python3. Runs in a scratch directory; changes nothing else.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from measure import pair  # the same pairing as the dialogue's measurements

FILES = 80
BODY = 19 * 510 - 9


def make_image(mkimage, scratch):
    rng = random.Random(1)
    lines = ["allocate-as-dos"]
    for k in range(FILES):
        name = "FILE%02d.BIN" % (k + 1)
        with open(os.path.join(scratch, name), "wb") as out:
            out.write(bytes(rng.randrange(256) for _ in range(BODY)))
        lines.append("samfile F%02d start 32768 raw %s" % (k + 1, name))
    with open(os.path.join(scratch, "full.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")
    subprocess.run([mkimage, "--force", os.path.join(scratch, "full.txt"),
                    os.path.join(scratch, "full.mgt")], check=True)


def timed(command, scratch):
    start = time.perf_counter()
    subprocess.run(command, cwd=scratch, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    samdsk = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/samdsk")
    mkimage = os.path.abspath(sys.argv[2] if len(sys.argv) > 2
                              else "build/release/tools/samdsk-mkimage")
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 11
    scratch = tempfile.mkdtemp(prefix="samdsk-files-")
    try:
        make_image(mkimage, scratch)
        get_a, cat_b, ratio = pair(
            lambda: timed([samdsk, "get", "--force", "full.mgt", "-C", "out"], scratch),
            lambda: timed(["sh", "-c", "cat full.mgt > copy.mgt"], scratch), runs)
        files = len(os.listdir(os.path.join(scratch, "out")))
        _, synced_b, synced_ratio = pair(
            lambda: timed([samdsk, "get", "--force", "full.mgt", "-C", "out"], scratch),
            lambda: timed(["sh", "-c", "cat full.mgt > copy.mgt && sync copy.mgt"], scratch),
            runs)
        print("| case | samdsk / cat |")
        print("|---|---|")
        print("| get of a full disk (%d host files) / cat of the image | "
              "%.1f ms / %.1f ms = **%.2f** |" % (files, get_a * 1e3, cat_b * 1e3, ratio))
        print("| the same, cat's copy flushed too (sync FILE) | "
              "%.1f ms / %.1f ms = **%.2f** |" % (get_a * 1e3, synced_b * 1e3, synced_ratio))
        one, cat_b, ratio = pair(
            lambda: timed([samdsk, "cat", "full.mgt", "F01"], scratch),
            lambda: timed(["cat", "full.mgt"], scratch), runs)
        print("| cat of one file / cat of the image | "
              "%.1f ms / %.1f ms = **%.2f** |" % (one * 1e3, cat_b * 1e3, ratio))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
