"""The cases: one folder each under validation/cases/, with its case.toml (what is modelled,
the reference values, their source and the tolerance) and decks/ (every deck the case runs in
CI, one folder per run; `--full` adds runs whose decks are written to the scratch folder only).
The decks are written from case.toml by `--write-decks`; a run checks that the kept decks are
still what case.toml gives.  The cases belong to the source tree, which also keeps the manual."""

import os
import tomllib

CASES = os.path.join("validation", "cases")           # of the source tree
MANUAL = os.path.join("docs", "validation", "README.md")
# The source tree this package lies in, when it does: tools/floorsuite/validate.
PACKAGE_TREE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             "..", "..", ".."))


class CaseError(ValueError):
    """A case folder that cannot be used; the text is one line."""


def source_tree(given=None):
    """The suite's source tree whose cases are run and whose manual is written: `given`
    (--source), else the tree this package lies in, else the current folder or the nearest
    folder above it that holds validation/cases."""
    if given is not None:
        if not os.path.isdir(os.path.join(given, CASES)):
            raise CaseError("%s holds no %s: name the suite's source tree" % (given, CASES))
        return os.path.abspath(given)
    candidates = [PACKAGE_TREE]
    folder = os.getcwd()
    while True:
        candidates.append(folder)
        parent = os.path.dirname(folder)
        if parent == folder:
            break
        folder = parent
    for root in candidates:
        if os.path.isdir(os.path.join(root, CASES)):
            return root
    raise CaseError("no %s beside this package nor in or above the current folder: run it in "
                    "the suite's source tree, or name the tree with --source DIR" % CASES)


class Case:
    def __init__(self, folder):
        self.folder = folder
        self.name = os.path.basename(folder)
        path = os.path.join(folder, "case.toml")
        try:
            with open(path, "rb") as f:
                self.data = tomllib.load(f)
        except (OSError, tomllib.TOMLDecodeError) as fault:
            raise CaseError("%s: %s" % (path, fault)) from None
        for key in ("title", "family"):
            if key not in self.data:
                raise CaseError("%s: no %s" % (path, key))
        self.title = self.data["title"]
        self.family = self.data["family"]
        self.order = self.data.get("order", 0)

    def __getitem__(self, key):
        try:
            return self.data[key]
        except KeyError:
            raise CaseError("%s/case.toml: no %s" % (self.folder, key)) from None

    def get(self, key, default=None):
        return self.data.get(key, default)

    def kept_deck(self, run_key, name):
        return os.path.join(self.folder, "decks", run_key, name)


def load(root, names=None):
    """The cases of the source tree `root`, or those of them named."""
    cases_dir = os.path.join(root, CASES)
    folders = sorted(os.path.join(cases_dir, d) for d in os.listdir(cases_dir)
                     if os.path.isfile(os.path.join(cases_dir, d, "case.toml")))
    cases = [Case(f) for f in folders]
    if names:
        unknown = set(names) - {c.name for c in cases}
        if unknown:
            raise CaseError("no case %s" % ", ".join(sorted(unknown)))
        cases = [c for c in cases if c.name in names]
    return cases


def is_deck(name):
    return name.endswith("-d.txt")


def check_decks(case, runs):
    """The kept decks that are not what case.toml gives (missing or different), as lines."""
    faults = []
    for run in runs:
        for name, text in run.files.items():
            if not is_deck(name):
                continue
            path = case.kept_deck(run.key, name)
            try:
                with open(path, encoding="latin-1", newline="") as f:
                    kept = f.read()
            except OSError:
                faults.append("%s: missing" % _shown(case, path))
                continue
            if kept != text:
                faults.append("%s: not what case.toml gives" % _shown(case, path))
    return faults


def _shown(case, path):
    """A kept deck's path from the case folders (NAME/decks/RUN/FILE)."""
    return os.path.relpath(path, os.path.dirname(case.folder))


def write_decks(case, runs):
    for run in runs:
        for name, text in run.files.items():
            if is_deck(name):
                path = case.kept_deck(run.key, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="latin-1", newline="") as f:
                    f.write(text)
