#!/usr/bin/env python3
"""Makes doc/site-index.png and doc/site-gallery.png, the README's pictures of
the web site `samdsk html` writes of the sample images.

The samples are indexed into a fresh index and written as a site in a
temporary folder, then headless chromium takes each page from file://.

Usage: doc/make_site_screenshots.py [BUILD-DIR]
  BUILD-DIR  a build tree with samdsk (default build/debug)
Run from the repository's root; needs chromium (tools/install-deps tests).
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

PAGES = {"index.html": "doc/site-index.png", "gallery.html": "doc/site-gallery.png"}


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/debug")
    samdsk = str(build / "samdsk")
    chromium = shutil.which("chromium") or "/usr/bin/chromium"
    with tempfile.TemporaryDirectory(prefix="samdsk-site-") as work:
        work = pathlib.Path(work)
        samples = work / "samples"
        shutil.copytree("samples", samples)
        site = work / "site"
        subprocess.run([samdsk, "html", "--db", str(work / "index.sqlite"), "-o", str(site),
                        str(samples)], check=True)
        for page, picture in PAGES.items():
            flags = ["--headless=new", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--hide-scrollbars", f"--user-data-dir={work / 'profile'}",
                     "--window-size=1100,700", f"--screenshot={os.path.abspath(picture)}"]
            if os.geteuid() == 0:
                flags += ["--no-sandbox", "--disable-dev-shm-usage"]
            subprocess.run([chromium, *flags, (site / page).as_uri()], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            print(picture)


if __name__ == "__main__":
    main()
