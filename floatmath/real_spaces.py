#!/usr/bin/env python3
"""Every use of the real type stands inside the precision's own namespace.

Code over `real` (floatmath/real.hpp) is built twice, once with float and once with double, and a
program links both builds.  A declaration over `real` outside `namespace X::inline
FLOOR_REAL_SPACE` would be one name with two meanings (an inline function or a class: the linker
keeps one of the two and the other precision silently runs it).  This check reads every C++ file
below the root given and names each use of `real` or of a `_r` literal that is not inside such a
namespace.  Tests may use the real type in their own code (they are built in one precision), so
files ending in _test.cpp are not read; nor are the build trees and the fixtures (testdata)
below the root.

    real_spaces.py ROOT        prints one line per fault, exit status 1 when there is one
"""
import os
import re
import sys

USE = re.compile(r"\breal\b|\d_r\b")
OPEN_REAL = re.compile(r"namespace\s+[\w:]*\binline\s+FLOOR_REAL_SPACE\s*\{")


def code_of(text):
    """The text with comments, strings and character literals blanked (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def faults_of(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        code = code_of(f.read())
    faults = []
    depth = 0
    real_depths = []  # the brace depth of each open real namespace
    opening = {m.end() - 1 for m in OPEN_REAL.finditer(code)}
    line = 1
    i = 0
    for m in re.finditer(r"[{}\n]|\breal\b|\d_r\b", code):
        token = m.group(0)
        if token == "\n":
            line += 1
        elif token == "{":
            depth += 1
            if m.start() in opening:
                real_depths.append(depth)
        elif token == "}":
            if real_depths and real_depths[-1] == depth:
                real_depths.pop()
            depth -= 1
        elif not real_depths:
            # the directive that opens the alias itself and the header that defines it
            if not path.endswith(os.path.join("floatmath", "real.hpp")):
                faults.append((line, token))
    return faults


def main(root):
    bad = 0
    for folder, dirs, files in os.walk(root):
        if folder != root:
            dirs[:] = [d for d in dirs if d != "testdata"]
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        for name in sorted(files):
            if not name.endswith((".cpp", ".hpp")) or name.endswith("_test.cpp"):
                continue
            path = os.path.join(folder, name)
            for line, token in faults_of(path):
                print("%s:%d: '%s' outside a namespace ...::inline FLOOR_REAL_SPACE"
                      % (os.path.relpath(path, root), line, token))
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
