#!/usr/bin/env python3
"""Writes LONGEST.DSK: one file, named LONGEST, whose chain runs through all
1,600 sectors of a full 819,200-byte image in disk order, (0, 1) first and
(207, 10) last. Its text is SAM BASIC-like lines with keyword tokens, line
breaks every 60 or so bytes, so the screen scrolls all the way.

Usage: make_longest_image.py OUTPUT
"""
import sys

SECTORS = [(side * 128 + track, sector)
           for track in range(80) for side in range(2) for sector in range(1, 11)]


def offset(track_byte, sector):
    side = 5120 if track_byte > 127 else 0
    return 10240 * (track_byte & 127) + 512 * (sector - 1) + side


def main():
    # PRINT "SAM Coupe";a$;TAB b / FOR i=1 TO 20 / NEXT i / GOTO 100 /
    # IF a$="" THEN LET n=INT x
    line = (b"\xbb\"SAM Coupe\";a$;\x88b\x0d\xc0i=1\x8e20\x0d\xc1i\x0d\xb4100\x0d"
            b"\xd7a$=\"\"\x8d\x9an=\xff\x5ex\x0d")
    text = (line * (1600 * 510 // len(line) + 1))[:1600 * 510]
    image = bytearray(819200)
    for index, (track, sector) in enumerate(SECTORS):
        at = offset(track, sector)
        image[at:at + 510] = text[index * 510:(index + 1) * 510]
        nxt = SECTORS[index + 1] if index + 1 < len(SECTORS) else (0, 0)
        image[at + 510:at + 512] = bytes(nxt)
    # Record 1 lies in the first sector of the chain: its bytes are file data
    # too. Type 10, the name, first sector (0, 1).
    image[0] = 10
    image[1:11] = b"LONGEST   "
    image[13:15] = bytes((0, 1))
    with open(sys.argv[1], "wb") as out:
        out.write(image)


if __name__ == "__main__":
    main()
