#!/usr/bin/env python3
"""The web site of a collection, whole processes side by side in one run:
`samdsk html` from an existing index against `samdsk index` of the same
folder (each from nothing), `html` again with nothing changed against `index`
again with nothing changed, and the size of SITE and of its search data per
image. Medians and ranges (min-max) of RUNS runs each; peak memory by GNU time.

    python3 bench/site_bench.py SAMDSK [IMAGES [RUNS [MKIMAGE]]]

The folder is index_bench.py's: the same images, made the same way.
"""

import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from index_bench import make_folder, timed  # noqa: E402


def folder_size(path):
    return sum(os.path.getsize(os.path.join(root, name))
               for root, _, names in os.walk(path) for name in names)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    samdsk = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    mkimage = os.path.abspath(sys.argv[4] if len(sys.argv) > 4 else os.path.join(
        os.path.dirname(samdsk), "tools", "samdsk-mkimage"))
    with tempfile.TemporaryDirectory(prefix="samdsk-site-bench-") as scratch:
        folder = make_folder(mkimage, scratch, count)
        db = os.path.join(scratch, "index.sqlite")
        fresh_db = os.path.join(scratch, "fresh.sqlite")
        site = os.path.join(scratch, "site")

        def no_fresh_db():
            for ending in ("", "-journal"):
                if os.path.exists(fresh_db + ending):
                    os.remove(fresh_db + ending)

        def no_site():
            shutil.rmtree(site, ignore_errors=True)

        timed([samdsk, "index", "--db", db, "-r", folder])
        cases = {
            "index, new": ([samdsk, "index", "--db", fresh_db, "-r", folder], no_fresh_db),
            "html from the index, new": ([samdsk, "html", "--db", db, "-o", site], no_site),
            "index, nothing changed": ([samdsk, "index", "--db", db, "-r", folder], None),
            "html, nothing changed": ([samdsk, "html", "--db", db, "-o", site], None),
        }
        results = {name: [] for name in cases}
        for _ in range(runs):
            for name, (command, before) in cases.items():
                if name == "html, nothing changed" and not os.path.isdir(site):
                    timed(cases["html from the index, new"][0])
                results[name].append(timed(command, before))
        print("%d images, %d runs each" % (count, runs))
        for name, measured in results.items():
            seconds = [s for s, _ in measured]
            peak = max(k for _, k in measured)
            print("  %-26s %6.2f s (%.2f-%.2f)  peak %6.1f MiB" %
                  (name, statistics.median(seconds), min(seconds), max(seconds), peak / 1024))
        size = folder_size(site)
        data = os.path.getsize(os.path.join(site, "data.js"))
        print("  SITE %.1f MiB, %.1f KiB an image; data.js %.1f KiB, %.2f KiB an image" %
              (size / 2**20, size / 1024 / count, data / 1024, data / 1024 / count))


if __name__ == "__main__":
    main()
