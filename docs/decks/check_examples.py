#!/usr/bin/env python3
"""Keeps the deck manual and its example folders in step.

Every page of docs/decks/ shows its example decks as text blocks, each preceded by a marker
line naming the file it shows:

    <!-- deck: examples/slab-room/respn-d.txt -->

and shows excerpts of what a run writes with a marker naming the example, the file and the
records shown:

    <!-- output: examples/room-uniform accwork0 1-3 -->

Each block begins with a two-line column ruler, which is not part of the file.

    check_examples.py BIN DECKS run NAME   run example NAME in a scratch directory, every
                                           program of its file `programs` in order, each
                                           ending with status 0; then compare every output
                                           excerpt of that example on the pages
    check_examples.py BIN DECKS pages      every deck block is exactly its file, every deck
                                           file of the examples is shown on a page, and every
                                           link of a page leads to its file and heading
    check_examples.py BIN DECKS refresh    rewrite every block: decks from their files, output
                                           excerpts from fresh runs (after a deliberate change
                                           of an example, or of the printed digits)

A fault is named in one line per difference; the exit status is 1 when there is any.
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!-- (deck|output): (\S+)(?: (\S+) (\d+)-(\d+))? -->$")
DECK_NAMES = ("eigen-d.txt", "respn-d.txt", "sound-d.txt", "rad-d.txt")


def ruler(width):
    """The two ruler lines over columns 1 ... width (rounded up to a multiple of ten)."""
    width = max(10, -(-width // 10) * 10)
    tens = "".join(str((c // 10) % 10) if c % 10 == 0 else " " for c in range(1, width + 1))
    units = "".join(str(c % 10) for c in range(1, width + 1))
    return [tens, units]


class Block:
    """One marked text block of a page: what it shows and the lines it holds."""

    def __init__(self, page, kind, target, file, first, last, start, end, lines):
        self.page, self.kind, self.target = page, kind, target
        self.file, self.first, self.last = file, first, last
        self.start, self.end = start, end  # indices of the fence lines in the page
        self.lines = lines                 # the lines inside the fences

    def where(self):
        return f"{self.page.name}, line {self.start + 1}"

    def shown(self):
        """The lines shown below the ruler, or None when the ruler is not the block's start."""
        if len(self.lines) < 2 or not re.fullmatch(r"[ 0-9]*", self.lines[0]) \
                or not self.lines[1].startswith("1234567890"):
            return None
        return self.lines[2:]


def read_blocks(decks_dir):
    blocks = []
    for page in sorted(decks_dir.glob("*.md")):
        text = page.read_text(encoding="utf-8").split("\n")
        k = 0
        while k < len(text):
            m = MARKER.match(text[k])
            if not m:
                k += 1
                continue
            start = k + 1
            if start >= len(text) or not text[start].startswith("```"):
                raise SystemExit(f"{page.name}, line {k + 1}: a marker must stand directly above a text block")
            end = start + 1
            while end < len(text) and text[end] != "```":
                end += 1
            kind, target = m.group(1), m.group(2)
            first = int(m.group(4)) if m.group(4) else 0
            last = int(m.group(5)) if m.group(5) else 0
            blocks.append(Block(page, kind, target, m.group(3), first, last, start, end, text[start + 1:end]))
            k = end + 1
    return blocks


def file_lines(path):
    """The records of a file as the programs read them: a carriage return before the line
    feed is no part of a record."""
    data = path.read_bytes().decode("latin-1")
    if data.endswith("\n"):
        data = data[:-1]
    return [line[:-1] if line.endswith("\r") else line for line in data.split("\n")]


def run_example(bin_dir, example_dir, scratch):
    """Runs the example's programs in order in scratch; returns the faults found."""
    faults = []
    for item in example_dir.iterdir():
        if item.is_file():
            shutil.copy(item, scratch / item.name)
    programs = [p.strip() for p in (example_dir / "programs").read_text().split("\n") if p.strip()]
    for program in programs:
        result = subprocess.run([str(bin_dir / program)], cwd=scratch, capture_output=True, text=True,
                                timeout=120)
        if result.returncode != 0:
            faults.append(f"{example_dir.name}: {program} ended with status {result.returncode}: "
                          f"{(result.stdout + result.stderr).strip()}")
            break
    return faults


def excerpt(block, scratch):
    lines = file_lines(scratch / block.file)
    return lines[block.first - 1:block.last]


def check_pages(decks_dir, blocks):
    faults = []
    shown_files = set()
    for b in blocks:
        if b.kind != "deck":
            continue
        path = decks_dir / b.target
        shown = b.shown()
        if shown is None:
            faults.append(f"{b.where()}: the block of {b.target} does not begin with its column ruler")
            continue
        if not path.is_file():
            faults.append(f"{b.where()}: {b.target} does not exist")
            continue
        shown_files.add(path.resolve())
        want = file_lines(path)
        if shown != want:
            for n, (a, c) in enumerate(zip(shown, want), start=1):
                if a != c:
                    faults.append(f"{b.where()}: record {n} of {b.target} reads [{c}] in the file, "
                                  f"[{a}] on the page")
                    break
            else:
                faults.append(f"{b.where()}: the page shows {len(shown)} records of {b.target}, "
                              f"the file holds {len(want)}")
    for deck in sorted((decks_dir / "examples").glob("*/*")):
        if deck.name in DECK_NAMES and deck.resolve() not in shown_files:
            faults.append(f"{deck.relative_to(decks_dir)} is shown on no page")
    return faults


def slug(heading):
    """The anchor a Markdown heading gets: lower case, punctuation dropped, blanks as hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def check_links(decks_dir):
    """Every link of a page to a file of the suite leads to that file, and to a heading of it
    when it names one."""
    faults = []
    for page in sorted(decks_dir.glob("*.md")):
        for n, line in enumerate(page.read_text(encoding="utf-8").split("\n"), start=1):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                file = (page.parent / path).resolve() if path else page.resolve()
                if path.endswith("roomwave.md") and not file.exists():
                    continue  # the page of roomspl --histories comes with that option
                if not file.exists():
                    faults.append(f"{page.name}, line {n}: the link {target} leads to no file")
                elif anchor and file.suffix == ".md":
                    headings = [slug(h) for h in re.findall(r"^#+ (.*)$", file.read_text(encoding="utf-8"), re.M)]
                    if anchor not in headings:
                        faults.append(f"{page.name}, line {n}: the link {target} names no heading of {path or page.name}")
    return faults


def check_outputs(name, blocks, scratch):
    faults = []
    for b in blocks:
        if b.kind != "output" or b.target != f"examples/{name}":
            continue
        shown = b.shown()
        want = excerpt(b, scratch)
        if shown is None:
            faults.append(f"{b.where()}: the excerpt of {b.file} does not begin with its column ruler")
        elif shown != want:
            faults.append(f"{b.where()}: the excerpt of {b.file} (records {b.first}-{b.last}) differs from "
                          f"what the example writes; run check_examples.py BIN DECKS refresh")
    return faults


def refresh(bin_dir, decks_dir, blocks):
    """Rewrites every block from its file (decks) or from a fresh run of its example (output
    excerpts), ruler included."""
    by_page = {}
    for b in blocks:
        by_page.setdefault(b.page, []).append(b)
    faults = []
    for page, page_blocks in by_page.items():
        text = page.read_text(encoding="utf-8").split("\n")
        for b in sorted(page_blocks, key=lambda b: b.start, reverse=True):
            if b.kind == "deck":
                lines = file_lines(decks_dir / b.target)
            else:
                with tempfile.TemporaryDirectory() as tmp:
                    scratch = pathlib.Path(tmp)
                    faults += run_example(bin_dir, decks_dir / b.target, scratch)
                    lines = excerpt(b, scratch)
            text[b.start + 1:b.end] = ruler(max((len(s) for s in lines), default=10)) + lines
        page.write_text("\n".join(text), encoding="utf-8")
    return faults


def main(argv):
    if len(argv) < 4 or argv[3] not in ("run", "pages", "refresh") or (argv[3] == "run" and len(argv) != 5):
        print("usage: check_examples.py BIN DECKS run NAME | pages | refresh", file=sys.stderr)
        return 2
    bin_dir, decks_dir = pathlib.Path(argv[1]).resolve(), pathlib.Path(argv[2]).resolve()
    blocks = read_blocks(decks_dir)
    if argv[3] == "pages":
        faults = check_pages(decks_dir, blocks) + check_links(decks_dir)
    elif argv[3] == "refresh":
        faults = refresh(bin_dir, decks_dir, blocks)
    else:
        name = argv[4]
        with tempfile.TemporaryDirectory() as tmp:
            scratch = pathlib.Path(tmp)
            faults = run_example(bin_dir, decks_dir / "examples" / name, scratch)
            if not faults:
                faults = check_outputs(name, blocks, scratch)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
