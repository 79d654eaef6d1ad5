#!/usr/bin/env python3
"""Fails (exit 1) on any transcendental function called in program code other than through
floatmath.hpp: std::sin, ::sinf, an unqualified pow ... in the components' sources, whether
float, double or long double.  Tests,
benchmarks, fuzz targets, the companion tools and floatmath itself are not program code.

    direct_calls.py SOURCE_DIR
"""
import os
import re
import sys

NAMES = ("sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh exp exp2 exp10 expm1 "
         "log log10 log2 log1p logb pow hypot cbrt erf erfc tgamma lgamma sincos").split()
SKIPPED_DIRS = re.compile(r"^(build[^/]*|scratch|bench|tools|fuzz|floatmath|examples|golden|\..*)$")
TEST_FILE = re.compile(r"^(test_.*|.*_test\.[a-z]+)$")
# comments and literals, blanked out with their line breaks kept
HIDDEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
CALL = re.compile(r"((?:\b\w+)?::)?\s*\b((" + "|".join(NAMES) + r")[fl]?)\s*\(")
NOT_A_CALL_WORD = {"return", "case", "throw", "co_return", "co_yield", "else", "do"}


def calls_in(text):
    """(line, called name, plain name) of every direct call in the text of one source file."""
    text = HIDDEN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    for number, line in enumerate(text.split("\n"), start=1):
        for m in CALL.finditer(line):
            prefix, called, name = m.group(1) or "", m.group(2), m.group(3)
            if prefix not in ("", "std::", "::"):
                continue  # floatmath::sin, or another namespace's own function of that name
            if prefix == "":
                before = line[:m.start(2)]
                if re.search(r"(\.|->)\s*$", before):
                    continue  # a member function (w.cos, p->cos)
                word = re.search(r"\b(\w+)\s+$", before)
                if word and word.group(1) not in NOT_A_CALL_WORD:
                    continue  # a declaration (float cos(...))
            yield number, prefix + called, name


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: direct_calls.py SOURCE_DIR")
    top = sys.argv[1]
    found = []
    for folder, dirs, files in os.walk(top):
        rel_folder = os.path.relpath(folder, top)
        dirs[:] = sorted(d for d in dirs
                         if not (rel_folder == "." and SKIPPED_DIRS.match(d)) and d != "tests")
        for name in sorted(files):
            if not name.endswith((".cpp", ".hpp", ".h", ".cc")) or TEST_FILE.match(name):
                continue
            path = os.path.join(folder, name)
            rel = os.path.normpath(os.path.relpath(path, top))
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, called, plain in calls_in(f.read()):
                    found.append(f"{rel}:{number}: {called} called directly; use floatmath::{plain} (floatmath.hpp)")
    for line in found:
        print(line)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
