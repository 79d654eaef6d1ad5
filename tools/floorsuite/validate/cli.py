"""floorvalidate: runs every validation case and writes the validation manual.

The families (numpy, scipy) are imported only once the arguments are read, so that --help
needs neither; every fault of a case, a program or a file is one line on standard error.
"""

import argparse
import os
import shutil
import sys
import tempfile

from . import cases as case_folders
from . import manual


def arguments(argv):
    p = argparse.ArgumentParser(prog="floorvalidate", description=(
        "Runs the validation cases of validation/cases/ through the suite's programs and writes "
        "the validation manual (docs/validation/README.md and its plots)."))
    p.add_argument("--source", metavar="DIR",
                   help="the suite's source tree (default: the one this command lies in, else "
                   "the current folder or the nearest above it that holds validation/cases)")
    p.add_argument("--bin", help="folder of the programs (default: build/bin of the source tree "
                   "when it is there, else the programs on PATH)")
    p.add_argument("--out", help="folder the manual is written to (default: docs/validation "
                   "of the source tree)")
    p.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1),
                   help="runs side by side (default: 4, each on one thread)")
    p.add_argument("--full", action="store_true",
                   help="also the grids and steps the CI run leaves out (a finer curve)")
    p.add_argument("--cases", nargs="+", metavar="NAME", help="only these cases")
    p.add_argument("--scratch", help="keep the runs' folders here (default: a temporary folder, removed)")
    p.add_argument("--write-decks", action="store_true",
                   help="write every case's decks/ (the decks of the CI runs) from its case.toml and stop")
    p.add_argument("--compare", metavar="MANUAL",
                   help="only compare MANUAL (a generated README.md) with docs/validation/README.md")
    return p.parse_args(argv)


def _say(text):
    sys.stdout.flush()
    print(text, file=sys.stderr)


def compare(generated, kept_manual):
    """0 when the generated manual is the kept one, line for line; else 1, with the first
    line that differs."""
    try:
        with open(generated, encoding="utf-8") as f:
            new = f.read().splitlines()
        with open(kept_manual, encoding="utf-8") as f:
            kept = f.read().splitlines()
    except OSError as fault:
        _say("floorvalidate: %s: %s" % (fault.filename, fault.strerror))
        return 1
    if new == kept:
        print("docs/validation/README.md is what the cases give")
        return 0
    for k, (a, b) in enumerate(zip(kept + [""] * len(new), new + [""] * len(kept))):
        if a != b:
            print("docs/validation/README.md is stale: line %d reads\n  %s\nbut the cases now give\n  %s\n"
                  "regenerate it: tools/floorvalidate/floorvalidate" % (k + 1, a, b))
            return 1
    return 1


def main(argv=None):
    args = arguments(sys.argv[1:] if argv is None else argv)
    try:
        root = case_folders.source_tree(args.source)
        kept_manual = os.path.join(root, case_folders.MANUAL)
        if args.compare:
            return compare(args.compare, kept_manual)
        return _validate(args, root)
    except (ValueError, OSError) as fault:
        # a case, a program, a file of a run (the readers' faults are ValueErrors)
        if isinstance(fault, OSError) and fault.strerror:
            text = "%s: %s" % (fault.filename, fault.strerror) if fault.filename else fault.strerror
        else:
            text = " ".join(str(fault).split())
        _say("floorvalidate: %s" % text)
        return 1


def _validate(args, root):
    from .families import FAMILIES, family
    from .runner import Toolbox, run_all

    cases = case_folders.load(root, args.cases)
    for case in cases:
        family(case.family)

    def plan(case, full):
        """The runs of a case; a case.toml that lacks a key or holds a value of the wrong kind
        is named in one line."""
        try:
            return family(case.family).plan(case, full)
        except case_folders.CaseError:
            raise
        except KeyError as fault:
            raise case_folders.CaseError("%s/case.toml: no %s" % (case.folder, fault)) from None
        except (TypeError, ValueError) as fault:
            raise case_folders.CaseError("%s/case.toml: %s" % (case.folder, fault)) from None

    if args.write_decks:
        for case in cases:
            runs = plan(case, full=False)
            shutil.rmtree(os.path.join(case.folder, "decks"), ignore_errors=True)
            case_folders.write_decks(case, runs)
        print("wrote the decks of %d cases" % len(cases))
        return 0

    planned, faults = [], []
    for case in cases:
        faults += case_folders.check_decks(case, plan(case, full=False))
        planned.append((case, plan(case, args.full)))
    if faults:
        _say("floorvalidate: the kept decks are not what the case files give (floorvalidate "
             "--write-decks writes them): " + "; ".join(faults))
        return 1

    bin_dir = args.bin
    if bin_dir is None and os.path.isdir(os.path.join(root, "build", "bin")):
        bin_dir = os.path.join(root, "build", "bin")
    toolbox = Toolbox(root, bin_dir)
    available = {32, 64} if all(64 in p for p in toolbox.precisions.values()) else {32}

    scratch = args.scratch or tempfile.mkdtemp(prefix="floorvalidate-")
    try:
        work = [(case.name, run, precision) for case, runs in planned for run in runs
                for precision in sorted(available)
                if precision in (run.precisions or (32, 64))
                and (run.program == "floorrate" or precision in toolbox.precisions[run.program])]
        outcomes = run_all(toolbox, args.jobs, scratch, work)
        results = []
        for case, _ in planned:
            mine = {(key, p): o for (name, key, p), o in outcomes.items() if name == case.name}
            results.append(family(case.family).evaluate(case, mine))
    finally:
        if not args.scratch:
            shutil.rmtree(scratch, ignore_errors=True)

    grouped = []
    for name, module in FAMILIES.items():
        mine = sorted((r for r in results if r.case.family == name), key=lambda r: (r.case.order, r.case.name))
        if mine:
            grouped.append((module, mine))
    out = args.out or os.path.dirname(os.path.join(root, case_folders.MANUAL))
    manual.write(out, grouped, available, intro)
    print("wrote %s" % os.path.join(out, "README.md"))
    return gate(results, available)


def gate(results, available):
    """Fails on a gated row outside its tolerance in 64 bits; until the programs take 64
    bits, names the rows whose 32-bit result is outside, without failing."""
    precision = 64 if 64 in available else 32
    outside = [(r.case.name, row) for r in results for row in r.rows if row.gated and not row.holds(precision)]
    for name, row in outside:
        value = row.values.get(precision)
        print("%s: %s: %d-bit %s against %s (tolerance %s)" % (
            name, row.quantity, precision, manual.number(value) if value is not None else row.failures.get(precision),
            manual.number(row.reference), manual.tolerance_text(row)))
    if precision == 64:
        if outside:
            print("%d rows outside their tolerance in 64 bits" % len(outside))
            return 1
        print("every row holds its tolerance in 64 bits")
        return 0
    print("%d rows outside their tolerance in 32 bits; the programs take no --precision 64, so "
          "the gate of 64 bits waits for it" % len(outside))
    return 0


def intro(available):
    state = ("Every case runs in both precisions: the default 32 bits and `--precision 64`."
             if 64 in available else
             "The programs of this build take no `--precision 64`, so every 64-bit column reads "
             "\"not available\"; the tolerance gate of CI applies to 64 bits and waits for it, and "
             "the rows whose 32-bit result lies outside its tolerance are named without failing.")
    return ("# Validation manual\n\n"
            "How close the suite's programs come to the references of the field: closed forms, "
            "published values and independent models, case by case, with the grids and time steps "
            "where each holds. This page is generated by the suite's own runs "
            "(`tools/floorvalidate/floorvalidate`, which runs every case of "
            "[validation/cases/](../../validation/cases/) in a scratch folder and writes this page "
            "and its plots); CI checks that it is not stale and that every case holds its "
            "tolerance. " + state + "\n\n"
            "Each table gives the case, the compared quantity, the reference and its source, the "
            "result of each precision with its error (relative, or in the quantity's unit where "
            "the tolerance is absolute), the tolerance and whether the result lies within it. "
            "A run that stops says so in its cell. A row marked *not gated* shows a departure of "
            "the suite's model that the case documents; it is not held to its tolerance.\n")

