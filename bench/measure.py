#!/usr/bin/env python3
"""Measures samdsk as whole processes, side by side with cat of the same
output, and prints the performance table of bench/README.md.

Cases: listing the directory of a full 819,200-byte image, and printing the
longest possible file (one chain through all 1,600 sectors, no pause), each
into the transcript (standard output a pipe) and into an 80 x 25 tmux pane,
against cat of the same text. The pane is measured twice: with
TERM=xterm-256color, whose entry has back-colour erase (and tmux erases in
the background colour whatever its own entries say), and with
TERM=tmux-256color, whose entry has none, so that samdsk writes every blank
cell itself. The listing is also set against cat of the 40,960 bytes of the
directory area it reads; and `samdsk ls` of one full raw image of forty
files (built with samdsk-mkimage) against cat of that image's first 40,960
bytes, and `samdsk cat` of one of its files against cat of the whole image;
`samdsk ls -r --json` of a folder of 2,000 images. The peak memory of each
samdsk run. Then the bytes sent to an 80 x 25
terminal (a pseudo-terminal read by this script) per character shown for
the longest file, with TERM=xterm (back-colour erase) and TERM=screen
(none).

Usage: bench/measure.py [SAMDSK] [RUNS] [MKIMAGE]
  SAMDSK   the executable (default build/release/samdsk)
  RUNS     runs of each command, after one warm-up (default 11)
  MKIMAGE  the image builder (default tools/samdsk-mkimage beside SAMDSK)
Needs python3 and tmux; GNU time (/usr/bin/time) for the peak memory. Runs in a scratch directory; changes nothing else.
"""
import fcntl
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def make_images(scratch):
    subprocess.run([sys.executable, os.path.join(HERE, "make_longest_image.py"),
                    os.path.join(scratch, "LONGEST.DSK")], check=True)
    # A full directory: 80 used records named FILE01..FILE80, on a full image.
    image = bytearray(819200)
    for record in range(80):
        at = 10240 * (record // 20) + 256 * (record % 20)
        image[at] = 10
        image[at + 1:at + 11] = b"FILE%02d    " % (record + 1)
        image[at + 13:at + 15] = bytes((4, 1))
    with open(os.path.join(scratch, "FULL.DSK"), "wb") as out:
        out.write(image)
    with open(os.path.join(scratch, "directory.bin"), "wb") as out:
        out.write(image[:40960])
    answers = {"listing": b"full\n$\n", "longest": b"longest\nLONGEST\nq\n"}
    for name, keys in answers.items():
        with open(os.path.join(scratch, name + ".keys"), "wb") as out:
            out.write(keys)


FORTY_FILES = 40


def make_forty_file_image(mkimage, scratch):
    """FORTY.MGT: a full raw image of forty CODE files of 39 sectors each
    (1,560 of its 1,560 data sectors), and its first 40,960 bytes."""
    lines = ["allocate-as-dos"]
    for k in range(FORTY_FILES):
        name = os.path.join(scratch, "F%02d.BIN" % (k + 1))
        with open(name, "wb") as out:
            out.write(bytes((k * 7 + i * 13) % 256 for i in range(39 * 510 - 9)))
        lines.append("samfile FILE%02d start 32768 raw %s" % (k + 1, name))
    description = os.path.join(scratch, "forty.txt")
    with open(description, "w") as out:
        out.write("\n".join(lines) + "\n")
    image = os.path.join(scratch, "FORTY.MGT")
    subprocess.run([mkimage, "--force", description, image], check=True,
                   stdout=subprocess.DEVNULL)
    with open(image, "rb") as source, open(os.path.join(scratch, "forty-head.bin"), "wb") as out:
        out.write(source.read(40960))


FOLDER_IMAGES = 2000


def make_folder(scratch):
    """A folder of 2,000 images in subfolders of 100: the repository's
    samples over and over, each format and container they come in."""
    samples = os.path.join(HERE, os.pardir, "samples")
    names = sorted(n for n in os.listdir(samples)
                   if n.endswith((".dsk", ".dsk.gz", ".mgt.gz", ".mgt")))
    folder = os.path.join(scratch, "folder")
    for k in range(FOLDER_IMAGES):
        sub = os.path.join(folder, "%02d" % (k // 100))
        os.makedirs(sub, exist_ok=True)
        name = names[k % len(names)]
        shutil.copyfile(os.path.join(samples, name), os.path.join(sub, "%04d-%s" % (k, name)))
    return folder


def timed(command, scratch, stdin=None, stdout=subprocess.DEVNULL):
    """Wall seconds of one run of `command`, its input from `stdin`."""
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
        start = time.perf_counter()
        subprocess.run(command, stdin=source, stdout=stdout, cwd=scratch, check=False)
        return time.perf_counter() - start


def pair(a, b, runs):
    """Median seconds of a and of b, and the median of the ratios a/b of
    runs taken in turn, a b a b ..., after one warm-up of each."""
    a(), b()
    times_a, times_b = [], []
    for _ in range(runs):
        times_a.append(a())
        times_b.append(b())
    ratios = [x / y for x, y in zip(times_a, times_b)]
    return statistics.median(times_a), statistics.median(times_b), statistics.median(ratios)


class Pane:
    """A tmux server with one 80 x 25 window; commands run in new windows of
    that size and are waited for."""

    def __init__(self, scratch):
        self.socket = os.path.join(scratch, "tmux.sock")
        config = os.path.join(scratch, "tmux.conf")
        with open(config, "w") as out:
            out.write("set -g status off\nset -g default-size 80x25\n")
        self.tmux = ["tmux", "-S", self.socket, "-f", config]
        subprocess.run(self.tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "bench",
                                    "sleep 100000"], check=True)

    def run(self, shell_command, scratch, term):
        line = "cd %s && TERM=%s %s; tmux -S %s wait-for -S done" % (scratch, term, shell_command,
                                                                    self.socket)
        start = time.perf_counter()
        subprocess.run(self.tmux + ["new-window", "-d", "-t", "bench", line, ";",
                                    "wait-for", "done"], check=True)
        return time.perf_counter() - start

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], capture_output=True)


def terminal_bytes_per_character(samdsk, scratch, term, transcript):
    """Bytes samdsk sends to an 80 x 25 pseudo-terminal with TERM=`term`
    while it prints the longest file unpaced, per character the print
    shows (the code points of the transcript's lines after the printer
    question, line ends not counted)."""
    with open(transcript, encoding="utf-8") as text:
        lines = text.read().split("\n")
    after = next(i for i, line in enumerate(lines) if line.startswith("Printer (y or n)?"))
    characters = sum(len(line) for line in lines[after + 1:])

    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    program = subprocess.Popen([samdsk], stdin=slave, stdout=slave, stderr=slave, cwd=scratch,
                               env=dict(os.environ, TERM=term), start_new_session=True)
    os.close(slave)
    received = bytearray()
    answers = [(b"Disk Image Name ?", b"longest\r"), (b"Sam File Name or ($) ?", b"LONGEST\r"),
               (b"Printer (y or n)?", b"q\r")]
    printed_from = None
    asked_from = 0  # where the next question may start in what was received
    while True:
        if answers and received.find(answers[0][0], asked_from) >= 0:
            os.write(master, answers.pop(0)[1])
            asked_from = len(received)
            if not answers:
                printed_from = len(received)
        ready, _, _ = select.select([master], [], [], 20)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        received += chunk
    os.close(master)
    if printed_from is None:
        program.kill()
        program.wait()
        raise RuntimeError("samdsk with TERM=%s did not ask its questions" % term)
    program.wait()
    return (len(received) - printed_from) / characters


def peak_memory_mib(command, scratch, stdin=None):
    """The peak resident memory of one run, as GNU time reports it (a small
    parent: the kernel counts a child's memory before exec as its own, so a
    child of this script would inherit the script's), or None without it."""
    if not shutil.which("time") and not os.path.exists("/usr/bin/time"):
        return None
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdin=source,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=scratch,
                                text=True)
    return int(result.stderr.strip().splitlines()[-1]) / 1024.0


NAMES = {"listing": "listing of a full image", "longest": "longest file (1,600 sectors)"}
TERMS = ("xterm-256color", "tmux-256color")


def ratio(measured, digits):
    """A pair's medians and the median of its ratios, as the table shows them."""
    if measured is None:
        return "-"
    a, b, r = measured
    return "%.*f ms / %.*f ms = **%.2f**" % (digits, a * 1e3, digits, b * 1e3, r)


def peak(memory):
    if memory is None:
        return "-"
    return "%.1f MiB" % memory


def main():
    samdsk = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/samdsk")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    mkimage = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else os.path.join(
        os.path.dirname(samdsk), "tools", "samdsk-mkimage"))
    scratch = tempfile.mkdtemp(prefix="samdsk-measure-")
    try:
        make_images(scratch)
        make_forty_file_image(mkimage, scratch)
        rows = []
        pane = Pane(scratch)
        try:
            for case in ("listing", "longest"):
                keys = os.path.join(scratch, case + ".keys")
                transcript = os.path.join(scratch, case + ".txt")
                with open(transcript, "wb") as out:
                    timed([samdsk], scratch, keys, out)
                size = os.path.getsize(transcript)
                pipe = pair(lambda: timed([samdsk], scratch, keys, subprocess.PIPE),
                            lambda: timed(["cat", transcript], scratch, None, subprocess.PIPE),
                            runs)
                in_panes = [pair(lambda: pane.run("%s < %s" % (samdsk, keys), scratch, term),
                                 lambda: pane.run("cat %s" % transcript, scratch, term), runs)
                            for term in TERMS]
                memory = peak_memory_mib([samdsk], scratch, keys)
                rows.append((NAMES[case], "its transcript, %s bytes" % format(size, ","), pipe,
                             in_panes, memory))
                if case == "listing":
                    directory = pair(
                        lambda: timed([samdsk], scratch, keys, subprocess.PIPE),
                        lambda: timed(["cat", "directory.bin"], scratch, None, subprocess.PIPE),
                        runs)
                    rows.append((NAMES[case], "the directory area it reads, 40,960 bytes",
                                 directory, [None] * len(TERMS), None))
            listed = pair(lambda: timed([samdsk, "ls", "FORTY.MGT"], scratch, None, subprocess.PIPE),
                          lambda: timed(["cat", "forty-head.bin"], scratch, None, subprocess.PIPE),
                          runs)
            rows.append(("`samdsk ls` of a full raw image of %d files" % FORTY_FILES,
                         "the image's first 40,960 bytes", listed, [None] * len(TERMS),
                         peak_memory_mib([samdsk, "ls", "FORTY.MGT"], scratch)))
            one_file = pair(
                lambda: timed([samdsk, "cat", "FORTY.MGT", "FILE01"], scratch, None,
                              subprocess.PIPE),
                lambda: timed(["cat", "FORTY.MGT"], scratch, None, subprocess.PIPE), runs)
            rows.append(("`samdsk cat` of one file (19,881 bytes) of that image",
                         "the whole image, 819,200 bytes", one_file, [None] * len(TERMS),
                         peak_memory_mib([samdsk, "cat", "FORTY.MGT", "FILE01"], scratch)))
            folder = make_folder(scratch)
            folder_runs = [timed([samdsk, "ls", "-r", "--json", folder], scratch)
                           for _ in range(max(3, runs // 3))]
            folder_row = (statistics.median(folder_runs),
                          peak_memory_mib([samdsk, "ls", "-r", "--json", folder], scratch))
            sent = {term: terminal_bytes_per_character(
                        samdsk, scratch, term, os.path.join(scratch, "longest.txt"))
                    for term in ("xterm", "screen")}
        finally:
            pane.close()
        print("| case | cat writes | pipe: samdsk / cat | tmux pane, TERM=xterm-256color: "
              "samdsk / cat | tmux pane, TERM=tmux-256color: samdsk / cat | peak memory |")
        print("|---|---|---|---|---|---|")
        for name, reference, pipe, in_panes, memory in rows:
            print("| %s | %s | %s | %s | %s |" % (name, reference, ratio(pipe, 1),
                                                 " | ".join(ratio(p, 0) for p in in_panes),
                                                 peak(memory)))
        print()
        print("`samdsk ls -r --json` of a folder of %s images: %.2f s (median of %d), "
              "peak memory %s" % (format(FOLDER_IMAGES, ","), folder_row[0], len(folder_runs),
                                  peak(folder_row[1])))
        print()
        print("Bytes sent to an 80 x 25 terminal per character shown, longest file unpaced: "
              "%.2f with back-colour erase (TERM=xterm), %.2f without (TERM=screen)"
              % (sent["xterm"], sent["screen"]))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
