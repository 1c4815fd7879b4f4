#!/usr/bin/env python3
"""Makes doc/screen.svg, the picture of the live screen in the README.

samdsk runs on a real pseudo-terminal whose output feeds libvterm, a terminal
emulator (the capture tool of the terminal test suite): an 84 x 27 terminal,
so that the blue border shows around the 80 x 25 screen, listing the sample
image's directory. When it has ended, every cell of the emulated screen is
drawn with its glyph and colours.

Usage: doc/make_screenshot.py [BUILD-DIR [OUTPUT]]
  BUILD-DIR  a build tree with samdsk and samdsk-screen-capture
             (default build/debug)
  OUTPUT     the picture (default doc/screen.svg)
Run from the repository's root.
"""
import os
import subprocess
import sys
import tempfile

ROWS, COLUMNS = 27, 84
CELL_W, CELL_H = 9, 18
ANSWERS = "samples/demo\n$\n"

# The CGA colours as samdsk puts them on the ANSI indexes (black, red, green,
# brown, blue, magenta, cyan, light grey, then the bright ones).
PALETTE = ["#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
           "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"]
DEFAULT_FG, DEFAULT_BG = 7, 0


def capture(build):
    with tempfile.NamedTemporaryFile("w", suffix=".keys") as keys:
        keys.write(ANSWERS)
        keys.flush()
        tool = os.path.join(build, "tests", "terminal", "samdsk-screen-capture")
        samdsk = os.path.abspath(os.path.join(build, "samdsk"))
        out = subprocess.run([tool, samdsk, str(ROWS), str(COLUMNS), os.getcwd(), keys.name],
                             capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.rstrip("\n").split("\n"):
        row = []
        for cell in line.split("\t"):
            fg, bg, glyph = cell.split(" ", 2)
            row.append((glyph, int(fg) if fg != "-1" else DEFAULT_FG,
                        int(bg) if bg != "-1" else DEFAULT_BG))
        rows.append(row)
    return rows


def svg(rows):
    escape = {"&": "&amp;", "<": "&lt;", ">": "&gt;"}
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
             'font-family="DejaVu Sans Mono, Consolas, monospace" font-size="15">'
             % (COLUMNS * CELL_W, len(rows) * CELL_H)]
    for y, row in enumerate(rows):
        x = 0
        while x < len(row):  # one rectangle for each run of a background
            end = x
            while end < len(row) and row[end][2] == row[x][2]:
                end += 1
            parts.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                         % (x * CELL_W, y * CELL_H, (end - x) * CELL_W, CELL_H, PALETTE[row[x][2]]))
            x = end
        x = 0
        while x < len(row):  # one text for each run of glyphs in one colour
            if row[x][0] == " ":
                x += 1
                continue
            end = x
            while end < len(row) and row[end][0] != " " and row[end][1] == row[x][1]:
                end += 1
            text = "".join(escape.get(glyph, glyph) for glyph, _, _ in row[x:end])
            parts.append('<text x="%d" y="%d" fill="%s" textLength="%d">%s</text>'
                         % (x * CELL_W, y * CELL_H + 14, PALETTE[row[x][1]], (end - x) * CELL_W,
                            text))
            x = end
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/debug"
    output = sys.argv[2] if len(sys.argv) > 2 else "doc/screen.svg"
    picture = svg(capture(build))
    with open(output, "w") as out:
        out.write(picture)


if __name__ == "__main__":
    main()
