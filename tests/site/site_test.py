#!/usr/bin/env python3
"""The site `samdsk html` writes, opened from file:// in headless chromium.

Run by ctest as `site_test.py TEST`, with the programs in the environment:
SAMDSK, SAMDSK_MKIMAGE, SAMDSK_SAMPLES, SAMDSK_CHROMIUM, SAMDSK_CHROMEDRIVER.
Every fixture is built here by samdsk-mkimage from descriptions written here.
Anything that keeps the suite from running fails it: nothing is skipped.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

import html5lib
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

SAMDSK = os.environ["SAMDSK"]
MKIMAGE = os.environ["SAMDSK_MKIMAGE"]
SAMPLES = pathlib.Path(os.environ["SAMDSK_SAMPLES"])

# What a hostile disk puts in its names, label and texts.
HOSTILE = ["<", "&", '"', "</script>"]
LINE_SEPARATOR = "\u2028"

GAME_LISTING = """10 REM Higher or Lower
20 PRINT "Pick a card"
30 LET score=0
"""

HOSTILE_LISTING = """10 REM </script><i>x</i> & "q"
20 PRINT "</script>&amp;<b>"
"""

HOSTILE_TEXT = ("A note on this disk, long enough to count as text.\n"
                "It holds </script><i>y</i> & \"quotes\" and a line" + LINE_SEPARATOR +
                "separator.\n")


def build_fixtures(folder: pathlib.Path) -> dict:
    """The images of the collection, by name: a plain disk with a program, a
    title screen and a text; the same disk in another format; a hostile
    disk; and a disk whose SCREEN$ is cut short."""
    shutil.copy(SAMPLES / "diamonds.scr", folder / "diamonds.scr")
    (folder / "game.bas").write_text(GAME_LISTING)
    (folder / "hostile.bas").write_text(HOSTILE_LISTING)
    (folder / "note.txt").write_bytes(HOSTILE_TEXT.encode())
    (folder / "short.scr").write_bytes((folder / "diamonds.scr").read_bytes()[:3000])
    (folder / "plain.txt").write_text(
        "samfile CARDS type 16 start 23765 basic game.bas\n"
        "samfile TITLE type 20 start 507904 raw diamonds.scr\n"
        "samfile ROUTINE start 32768 exec 32768 hex f3 3e 07 d3 fe fb c9\n")
    (folder / "hostile.txt").write_text(
        "label masterdos \"</script>\"\n"
        "samfile \"</script>\" type 16 start 23765 basic hostile.bas\n"
        "samfile \"<&\\\"x\" start 32768 hex 3c 26 22\n"
        "opentype NOTE text note.txt\n")
    (folder / "broken.txt").write_text(
        "samfile SHORTPIC type 20 start 507904 raw short.scr\n")
    images = folder / "images"
    images.mkdir()
    made = {
        "plain": ("plain.txt", images / "plain.mgt", []),
        "copy": ("plain.txt", images / "plain-copy.dsk", ["--format", "edsk"]),
        "hostile": ("hostile.txt", images / "hostile.mgt", []),
        "broken": ("broken.txt", images / "broken.mgt", []),
    }
    for description, out, options in made.values():
        subprocess.run([MKIMAGE, *options, str(folder / description), str(out)], check=True)
    return {name: str(out) for name, (_, out, _) in made.items()}


def samdsk(*arguments, check=True):
    run = subprocess.run([SAMDSK, *arguments], capture_output=True, text=True)
    if check and run.returncode != 0:
        raise AssertionError(f"samdsk {' '.join(arguments)}: {run.returncode}\n{run.stderr}")
    return run


def browser(profile: pathlib.Path):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ["SAMDSK_CHROMIUM"]
    for flag in ["--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}", "--window-size=1200,900"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
        options.add_argument("--disable-dev-shm-usage")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(os.environ["SAMDSK_CHROMEDRIVER"]), options=options)


class Site(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="samdsk-site-"))
        self.images = build_fixtures(self.work)
        self.db = str(self.work / "index.sqlite")
        self.site = self.work / "site"
        samdsk("html", "--db", self.db, "-o", str(self.site), str(self.work / "images"))

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def pages(self):
        return sorted(self.site.rglob("*.html"))

    def url(self, name):
        return (self.site / name).as_uri()


class BrowserShowsTheCollection(Site):
    def setUp(self):
        super().setUp()
        self.driver = browser(self.work / "profile")
        self.addCleanup(self.driver.quit)

    def open(self, url):
        self.driver.get(url)
        errors = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [], f"the browser logged errors on {url}")

    def search(self, words):
        box = self.driver.find_element(By.ID, "search")
        box.clear()
        box.send_keys(words)
        WebDriverWait(self.driver, 5).until(
            lambda d: d.find_element(By.ID, "count").text != "")
        return self.driver.find_element(By.ID, "images-body").text, \
            self.driver.find_element(By.ID, "found").text

    def test_every_page_parses_as_html5_and_every_link_resolves(self):
        parser = html5lib.HTMLParser(strict=True)
        for page in self.pages():
            with self.subTest(page=page.name):
                text = page.read_text(encoding="utf-8")
                parser.parse(text)
                for target in re.findall(r'(?:href|src)="([^"]*)"', text):
                    path = urllib.parse.unquote(target.replace("&amp;", "&"))
                    self.assertNotIn("://", path, "a page loads from outside the site")
                    resolved = (page.parent / path).resolve()
                    self.assertTrue(resolved.is_file(), f"{target} on {page.name}")
                    self.assertTrue(resolved.is_relative_to(self.site.resolve()))

    def test_index_search_and_pages_in_the_browser(self):
        self.open(self.url("index.html"))
        rows = self.driver.find_element(By.ID, "images-body").text
        for path in self.images.values():
            self.assertIn(path, rows)
        found, files = self.search("ROUTINE")
        self.assertIn(self.images["plain"], found)
        self.assertNotIn(self.images["hostile"], found)
        found, files = self.search("Higher")
        self.assertIn("CARDS", files)
        self.assertNotIn(self.images["broken"], found)
        found, files = self.search("</script>")
        self.assertIn(self.images["hostile"], found)
        self.assertIn("</script>", files)
        for thumbnail in self.driver.find_elements(By.TAG_NAME, "img"):
            self.assertTrue(thumbnail.get_attribute("alt"))

        # Sorting by path the other way puts the last path first.
        self.search("")
        sort = self.driver.find_element(By.CSS_SELECTOR, "button[data-key=p]")
        sort.click()
        sort.click()
        first = self.driver.find_element(By.CSS_SELECTOR, "#images-body tr").text
        self.assertIn(max(self.images.values()), first)

        # The image page: its files and its badges; a listing and a screen.
        self.driver.find_element(By.LINK_TEXT, self.images["plain"]).click()
        body = self.driver.find_element(By.TAG_NAME, "main").text
        for name in ["CARDS", "TITLE", "ROUTINE"]:
            self.assertIn(name, body)
        self.driver.find_element(By.LINK_TEXT, "CARDS").click()
        listing = self.driver.find_element(By.CSS_SELECTOR, "pre.listing")
        self.assertIn('20 PRINT "Pick a card"', listing.text)
        self.assertIn("PRINT", [k.text for k in listing.find_elements(By.CLASS_NAME, "kw")])
        self.driver.back()
        self.driver.find_element(By.LINK_TEXT, "TITLE").click()
        picture = self.driver.find_element(By.CSS_SELECTOR, "img.screen")
        self.assertTrue(self.driver.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth === 256", picture))
        self.assertEqual((picture.size["width"], picture.size["height"]), (512, 384))

    def test_keyboard_reaches_the_search_box_and_links(self):
        self.open(self.url("index.html"))
        reached = set()
        page = self.driver.find_element(By.TAG_NAME, "body")
        for _ in range(40):
            page.send_keys(Keys.TAB)
            active = self.driver.switch_to.active_element
            reached.add((active.tag_name, active.get_attribute("id") or ""))
            page = active
        self.assertIn(("input", "search"), reached)
        self.assertIn("a", {tag for tag, _ in reached})

    def test_a_hostile_disk_shows_its_texts_as_text(self):
        for name in ["index.html", "gallery.html", "duplicates.html"]:
            self.open(self.url(name))
        self.open(self.url("index.html"))
        self.driver.find_element(By.LINK_TEXT, self.images["hostile"]).click()
        main = self.driver.find_element(By.TAG_NAME, "main")
        self.assertIn("</script>", main.text)  # the label and a name
        self.assertIn('<&"x', main.text)
        self.assertEqual(main.find_elements(By.TAG_NAME, "i"), [])
        self.driver.find_element(By.LINK_TEXT, "</script>").click()
        listing = self.driver.find_element(By.CSS_SELECTOR, "pre.listing").text
        self.assertIn('10 REM </script><i>x</i> & "q"', listing)
        self.assertIn('20 PRINT "</script>&amp;<b>"', listing)
        self.driver.back()
        self.driver.find_element(By.LINK_TEXT, "NOTE").click()
        text = self.driver.find_element(By.CSS_SELECTOR, "pre.text").text
        self.assertIn('</script><i>y</i> & "quotes"', text)
        self.assertIn(LINE_SEPARATOR, self.driver.execute_script(
            "return document.querySelector('pre.text').textContent"))
        # The search data holds the same texts whole.
        self.open(self.url("index.html"))
        texts = self.driver.execute_script(
            "return window.SAMDSK_SITE.files.map(function (f) { return f.x; }).join('')")
        self.assertIn("</script><i>y</i>", texts)
        self.assertIn(LINE_SEPARATOR, texts)
        data = (self.site / "data.js").read_text()
        for raw in ["<", "&", LINE_SEPARATOR]:
            self.assertNotIn(raw, data)

    def test_a_short_screen_is_drawn_with_its_badge(self):
        self.open(self.url("gallery.html"))
        self.driver.find_element(By.CSS_SELECTOR, "img[alt^=SHORTPIC]").click()
        self.assertIn("drawn as far as it reads",
                      self.driver.find_element(By.CSS_SELECTOR, ".badge.damage").text)
        self.assertTrue(self.driver.execute_script(
            "var i = document.querySelector('img.screen'); return i.complete && i.naturalWidth > 0"))

    def test_duplicates_and_the_same_disk(self):
        self.open(self.url("duplicates.html"))
        text = self.driver.find_element(By.TAG_NAME, "main").text
        same = text.split("Images holding the same disk")[1]
        self.assertIn(self.images["plain"], same)
        self.assertIn(self.images["copy"], same)
        self.assertNotIn(self.images["hostile"], same)


class RunsKeepTheSiteInStep(Site):
    def stamps(self):
        return {p: p.stat().st_mtime_ns for p in self.site.rglob("*") if p.is_file()}

    def test_nothing_changed_writes_nothing_and_one_change_rewrites_its_pages(self):
        before = self.stamps()
        samdsk("html", "--db", self.db, "-o", str(self.site), str(self.work / "images"))
        self.assertEqual(self.stamps(), before)

        # The hostile disk gone: its pages go with it, the rest stays.
        hostile_pages = {p for p in before if p.read_bytes().find(b"NOTE") >= 0
                         and p.parent.name == "i"}
        self.assertTrue(hostile_pages)
        plain_page = next(p for p in before if p.parent.name == "i" and
                          self.images["plain"].encode() in p.read_bytes()
                          and b"CARDS" in p.read_bytes() and b"ROUTINE" in p.read_bytes())
        os.remove(self.images["hostile"])
        samdsk("html", "--db", self.db, "-o", str(self.site), str(self.work / "images"))
        after = self.stamps()
        for page in hostile_pages:
            self.assertNotIn(page, after)
        self.assertEqual(after[plain_page], before[plain_page])
        self.assertNotEqual(after[self.site / "index.html"], before[self.site / "index.html"])

    def test_a_foreign_site_is_refused_unless_forced(self):
        stranger = self.site / "notes.txt"
        stranger.write_text("mine")
        run = samdsk("html", "--db", self.db, "-o", str(self.site), check=False)
        self.assertEqual(run.returncode, 1)
        self.assertIn("notes.txt: not a file of this site", run.stderr)
        samdsk("html", "--db", self.db, "--force", "-o", str(self.site))
        self.assertEqual(stranger.read_text(), "mine")

        other = self.work / "other"
        other.mkdir()
        (other / "page.html").write_text("someone's")
        run = samdsk("html", "--db", self.db, "-o", str(other), check=False)
        self.assertEqual((run.returncode, (other / "page.html").read_text()), (1, "someone's"))
        self.assertEqual(sorted(p.name for p in other.iterdir()), ["page.html"])

    def test_an_interrupted_run_is_finished_by_the_next(self):
        manifest = self.site / "samdsk-site.manifest"
        # As a run stops after its first writes: the manifest names files
        # not yet written, and the images' states are not yet recorded.
        lines = manifest.read_text().splitlines()
        lost = next(self.site.glob("i/*-1.html"))
        name = lost.relative_to(self.site).as_posix()
        pending = [re.sub(r"^F \S+ ", "F - ", line) if line.endswith(" " + name) else line
                   for line in lines if not line.startswith("I ")]
        manifest.write_text("\n".join(pending) + "\n")
        lost.unlink()
        samdsk("html", "--db", self.db, "-o", str(self.site))
        self.assertTrue(lost.is_file())
        self.assertEqual(manifest.read_text().splitlines(), lines)

    def test_bad_sites_and_indexes_are_refused_with_a_message(self):
        afile = self.work / "afile"
        afile.write_text("x")
        unreadable = self.work / "junk.sqlite"
        unreadable.write_text("not a database at all, just text " * 100)
        cases = [
            (["-o", str(afile)], "afile: is not a folder"),
            (["--db", str(unreadable), "-o", str(self.work / "new")], "junk.sqlite: "),
        ]
        if os.geteuid() != 0:
            locked = self.work / "locked"
            locked.mkdir(mode=0o500)
            cases.append((["-o", str(locked / "site")], "locked/site: "))
        for arguments, wording in cases:
            with self.subTest(arguments=arguments):
                if "--db" not in arguments:
                    arguments = ["--db", self.db, *arguments]
                run = samdsk("html", *arguments, check=False)
                self.assertEqual(run.returncode, 1)
                self.assertIn(wording, run.stderr)
        self.assertEqual(afile.read_text(), "x")

        # An image named that cannot be read fails the run, said; the site
        # is still made of the rest of the index.
        junk = self.work / "junk.mgt"
        junk.write_bytes(b"\0" * 100)
        other = self.work / "other-site"
        run = samdsk("html", "--db", self.db, "-o", str(other), str(junk), check=False)
        self.assertEqual(run.returncode, 1)
        self.assertIn("junk.mgt: ", run.stderr)
        self.assertIn(self.images["plain"], (other / "index.html").read_text())


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1], sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
