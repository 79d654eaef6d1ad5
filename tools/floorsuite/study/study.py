"""The study file: the base decks, the chain, and the values each variant writes into them.

A study file (TOML) holds

    [study]
    base = "base"                 # folder of the chain's decks, relative to the study file
    chain = ["platetrans", "roomspl"]
    output = "out"                # folder of the variants and the table
    pictures = true               # false: no pictures (floorrate --no-plots, no pages)
    precision = 32                # 64: every program step computes in 64 bits (--precision=64)
    [[vary]]
    name = "thickness_mm"         # the column of the table
    file = "respn-d.txt"          # the deck to change
    line = 3                      # its line, from 1
    columns = [31, 40]            # the field, columns from 1, both ends included
    values = [150.0, 180.0]
    group = "a"                   # optional: entries of one group are zipped

A study may instead vary the keys of a floormodel model (`model = "floor.toml"`, entries with
`key = "slab.thickness"`; see models).  An entry may instead swap a whole deck: `decks = ["respn-bare.txt", "respn-floating.txt"]`
names one file of the base folder per value, written as `file` in the variant (values may
then be left out: they default to the file names).  Field entries on the same file apply
to whichever deck the variant has.

Every value is turned into the text of its field before anything runs, so that a value which
cannot be written is refused with the entry that holds it.  So is whatever would make the
table wrong without a word: a name the table uses for a column of its own, two entries that
write the same columns of a line (the later would win) or swap the same deck.

Every path stays in the study's folders: the base folder lies in the study file's folder,
and its links are read only where they name a file in the base folder; a whole-deck
entry's `file` is one file name of the base folder; the output folder lies in the study
file's folder too, unless it is given as an absolute path, and never in the base folder; no
variant folder is a link, nor the base folder.  The variants are counted before any is
formed, and a study of more than `max_variants` is refused.
"""

import itertools
import math
import os
import re
import stat

import numpy as np

from ..files.layout import REAL_LIMIT, real_text
from ..files.tomlfile import MAX_BYTES as MAX_STUDY_BYTES, read_toml
from .chain import COMPANIONS, LOG, MARKER, PROGRAMS, STEP_OPTIONS
from .collect import table_column
from .folders import inside, plain_name

__all__ = ["StudyError", "Study", "Vary", "Variant", "load_study", "field_text",
           "MAX_VARIANTS"]

MAX_VARIANTS = 10000               # the variants a study may have unless told otherwise


class StudyError(ValueError):
    """A study file that cannot be run as it stands: one line naming what is wrong."""


class Vary:
    def __init__(self, index, name, file, line, first, last, values, group, kind, texts):
        self.index = index          # position in the study file, from 1
        self.name = name
        self.file = file
        self.line = line
        self.first, self.last = first, last
        self.values = values        # as the study file gives them
        self.group = group
        self.kind = kind            # 'real' or 'integer'
        self.texts = texts          # the field text of every value, right-justified

    @property
    def width(self):
        return self.last - self.first + 1


class Variant:
    """One combination of values: its table cells and the deck edits that make it."""

    def __init__(self, number, picks):
        self.number = number        # position in the study, from 0
        self.picks = picks          # [(Vary, value index)] in study file order

    @property
    def values(self):
        return [(vary.name, vary.values[k]) for vary, k in self.picks]

    @property
    def directory_name(self):
        parts = []
        for vary, k in self.picks:
            text = str(vary.values[k]) if vary.kind == "deck" else vary.texts[k].strip()
            parts.append("%s=%s" % (vary.name, text))
        return _safe_name(",".join(parts)) or "base"

    def sources(self, base_names, alternatives=()):
        """The base file each file of this variant is a copy of (name -> base file name):
        every base file, a whole deck swapped for each deck choice.  The alternative decks
        themselves are not among them."""
        sources = {name: name for name in base_names if name not in alternatives}
        for vary, k in self.picks:
            if vary.kind == "deck":
                sources[vary.file] = vary.texts[k]
        return sources

    def decks(self, base_decks, alternatives=()):
        """The deck texts of this variant: the base files, a whole deck swapped for each
        deck choice (sources), then every field of its picks set."""
        edited = {name: base_decks[source]
                  for name, source in self.sources(base_decks, alternatives).items()}
        for vary, k in self.picks:
            if vary.kind == "deck":
                continue
            lines = edited[vary.file].split("\n")
            line = lines[vary.line - 1]
            end = "\r" if line.endswith("\r") else ""
            line = line[:len(line) - len(end)]
            if len(line) < vary.last:
                line = line.ljust(vary.last)
            lines[vary.line - 1] = (line[:vary.first - 1] + vary.texts[k] + line[vary.last:]
                                    + end)
            edited[vary.file] = "\n".join(lines)
        return edited


class Study:
    def __init__(self, path, base, chain, output, varies, variants, base_decks,
                 base_modes=None):
        self.alternatives = {name for vary in varies if vary.kind == "deck"
                             for name in vary.texts}
        self.path = path
        self.base = base
        self.chain = chain          # [(command, [options])]
        self.output = output
        self.varies = varies
        self.variants = variants
        self.base_decks = base_decks  # file name -> text, every file of the base folder
        self.base_modes = base_modes or {}  # file name -> its permission bits
        self.pictures = True        # false: the study asks for no pictures
        self.timeout = None         # seconds a variant's chain may run, or None

    def files(self, variant):
        """(decks, modes) of a variant's folder: its deck texts, and for each the
        permission bits of the base file it is a copy of."""
        sources = variant.sources(self.base_decks, self.alternatives)
        return (variant.decks(self.base_decks, self.alternatives),
                {name: self.base_modes.get(source, 0o644) for name, source in sources.items()})

    def folder(self, variant):
        """The folder of a variant in the output folder."""
        return os.path.join(self.output, variant.directory_name)

    @property
    def chain_text(self):
        return [" ".join([command] + options) for command, options in self.chain]


def _safe_name(text):
    return re.sub(r"[^A-Za-z0-9._,=+-]", "_", text)


# ----------------------------------------------------------------------------------------
# Field texts

def field_text(value, width, kind):
    """The text of a value in a field of `width` columns, right-justified, or None: an
    integer as it is, a real in the shortest text the decks read back as the same 32-bit
    float (the package's writer of the record layouts)."""
    if kind == "integer":
        text = str(int(value))
        return text.rjust(width) if len(text) <= width else None
    return real_text(value, width)


# ----------------------------------------------------------------------------------------
# Loading

def _fail(path, text):
    raise StudyError("%s: %s" % (path, text))


def _parse_step(path, step):
    if not isinstance(step, str) or not step.split():
        _fail(path, "chain: %r is not a command" % (step,))
    command, *options = step.split()
    if command not in PROGRAMS + COMPANIONS:
        _fail(path, "chain: %r is none of %s" % (command, ", ".join(PROGRAMS + COMPANIONS)))
    for option in options:
        if option not in STEP_OPTIONS.get(command, ()):
            _fail(path, "chain: %s takes no option %s" % (command, option))
    return command, options


def _read_base(path, base):
    """(texts, modes) of the files of the base folder.  A link is read only where it names
    a file in the base folder; one that leads out of it is refused, as is a file under a name
    of floorstudy's own record of a run (a forged record would pass for a finished run).
    Subfolders, pipes and devices are left out."""
    if not os.path.isdir(base):
        _fail(path, "base folder %s does not exist" % base)
    decks, modes = {}, {}
    for name in sorted(os.listdir(base)):
        full = os.path.join(base, name)
        if os.path.islink(full) and not inside(full, base):
            _fail(path, "base folder %s: %s is a link to %s, outside the base folder (copy the "
                  "file in instead)" % (base, name, os.readlink(full)))
        try:
            status = os.stat(full)
        except OSError:
            _fail(path, "base folder %s: %s is a link to nothing" % (base, name))
        if not stat.S_ISREG(status.st_mode):
            continue
        if name in (LOG, MARKER):
            _fail(path, "base folder %s holds %s, a name floorstudy keeps for its own record of "
                  "a variant's run" % (base, name))
        with open(full, encoding="latin-1", newline="") as handle:
            decks[name] = handle.read()
        modes[name] = stat.S_IMODE(status.st_mode)
    if not decks:
        _fail(path, "base folder %s holds no decks" % base)
    return decks, modes


def _kind(entry, values, current):
    """'real' or 'integer': as the entry says, else from its values and the field's text."""
    kind = entry.get("type")
    if kind is not None:
        if kind not in ("real", "integer"):
            return None, "type %r is neither \"real\" nor \"integer\"" % (kind,)
        return kind, None
    # The field's present text decides; a blank field goes by the values.
    if current.strip():
        return ("real" if re.search(r"[.EeDd]", current) else "integer"), None
    return ("real" if any(isinstance(v, float) for v in values) else "integer"), None


def entry_label(path, index, entry):
    """`vary entry N (NAME)` of a vary entry that is a table with a name."""
    label = "vary entry %d" % index
    if not isinstance(entry, dict):
        _fail(path, "%s is not a table" % label)
    name = entry.get("name")
    if not isinstance(name, str) or not name:
        _fail(path, "%s has no name" % label)
    return "vary entry %d (%s)" % (index, name)


def _vary(path, index, entry, decks):
    label = entry_label(path, index, entry)
    name = entry["name"]
    if table_column(name):
        _fail(path, "%s: %s names a column the table fills itself; give the entry another "
              "name" % (label, name))
    if "file" in entry and not isinstance(entry["file"], str):
        _fail(path, "%s: file %r is not a file name" % (label, entry["file"]))
    if "decks" in entry:
        return _deck_choice(path, index, label, entry, decks)
    for key in ("file", "line", "columns", "values"):
        if key not in entry:
            _fail(path, "%s: no %s" % (label, key))
    unknown = sorted(set(entry) - {"name", "file", "line", "columns", "values", "group",
                                   "type"})
    if unknown:
        _fail(path, "%s: unknown key %s" % (label, unknown[0]))
    file, line, columns, values = (entry["file"], entry["line"], entry["columns"],
                                   entry["values"])
    if file not in decks:
        _fail(path, "%s: the base folder holds no %s" % (label, file))
    lines = [text.rstrip("\r") for text in decks[file].split("\n")]
    if not isinstance(line, int) or isinstance(line, bool) or not 1 <= line <= len(lines):
        _fail(path, "%s: line %r is not a line of %s (1 to %d)" % (label, line, file,
                                                                   len(lines)))
    if (not isinstance(columns, list) or len(columns) != 2
            or not all(isinstance(c, int) and not isinstance(c, bool) for c in columns)
            or not 1 <= columns[0] <= columns[1] <= 80):
        _fail(path, "%s: columns %r are not [first, last] with 1 <= first <= last <= 80"
              % (label, columns))
    if (not isinstance(values, list) or not values
            or not all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in values)):
        _fail(path, "%s: values must be a list of numbers" % label)
    for value in values:
        if not _finite(value):
            _fail(path, "%s: %r is not a finite number" % (label, value))
    first, last = columns
    current = lines[line - 1][first - 1:last]
    kind, problem = _kind(entry, values, current)
    if problem:
        _fail(path, "%s: %s" % (label, problem))
    texts = []
    for value in values:
        if kind == "integer" and not (isinstance(value, int) or value.is_integer()):
            _fail(path, "%s: %r is not an integer (the field holds %r)"
                  % (label, value, current))
        if kind == "real" and not abs(value) < REAL_LIMIT:
            _fail(path, "%s: %r is beyond the range of a 32-bit real" % (label, value))
        text = field_text(value, last - first + 1, kind)
        if text is None:
            _fail(path, "%s: %r does not fit columns %d-%d of %s line %d (%d columns)"
                  % (label, value, first, last, file, line, last - first + 1))
        texts.append(text)
    group = entry.get("group")
    if group is not None and not isinstance(group, str):
        _fail(path, "%s: group must be a name" % label)
    return Vary(index, name, file, line, first, last, values, group, kind, texts)


def _finite(value):
    try:
        return math.isfinite(float(value))
    except OverflowError:       # a TOML integer beyond every float
        return False


def _deck_choice(path, index, label, entry, decks):
    unknown = sorted(set(entry) - {"name", "file", "decks", "values", "group"})
    if unknown:
        _fail(path, "%s: unknown key %s" % (label, unknown[0]))
    if "file" not in entry:
        _fail(path, "%s: no file" % label)
    if not plain_name(entry["file"]):
        _fail(path, "%s: file %r is not a file name of the base folder (one name, without a "
              "folder)" % (label, entry["file"]))
    names = entry["decks"]
    if not isinstance(names, list) or not names or not all(isinstance(n, str) for n in names):
        _fail(path, "%s: decks must be a list of file names" % label)
    for name in names:
        if name not in decks:
            _fail(path, "%s: the base folder holds no %s" % (label, name))
    values = entry.get("values", names)
    if not isinstance(values, list):
        _fail(path, "%s: values must be a list" % label)
    if len(values) != len(names):
        _fail(path, "%s: %d values for %d decks" % (label, len(values), len(names)))
    for value in values:
        if not (isinstance(value, str) or isinstance(value, (int, float))
                and not isinstance(value, bool) and _finite(value)):
            _fail(path, "%s: value %r is neither a text nor a finite number" % (label, value))
    group = entry.get("group")
    if group is not None and not isinstance(group, str):
        _fail(path, "%s: group must be a name" % label)
    return Vary(index, entry["name"], entry["file"], 0, 0, 0, values, group, "deck", names)


def _check_alternatives(path, varies, decks):
    """Every field entry must exist in each deck its file can be swapped for, and name the
    deck as the variant has it, not an alternative swapped in."""
    for choice in (v for v in varies if v.kind == "deck"):
        for vary in (v for v in varies if v.kind != "deck"):
            if vary.file != choice.file and vary.file in choice.texts:
                _fail(path, "vary entry %d (%s): %s is one of the decks entry %d (%s) swaps "
                      "in as %s; give file = %s" % (vary.index, vary.name, vary.file,
                                                   choice.index, choice.name, choice.file,
                                                   choice.file))
            if vary.file != choice.file:
                continue
            for name in choice.texts:
                count = len(decks[name].split("\n"))
                if vary.line > count:
                    _fail(path, "vary entry %d (%s): line %d is not a line of %s (1 to %d)"
                          % (vary.index, vary.name, vary.line, name, count))


def _check_overlaps(path, varies):
    """No two entries write the same text: the later one would win, and the table would
    list variants that are one as different."""
    written = {}     # (file, line) -> the entries that write there; line 0: the whole deck
    for vary in varies:
        for earlier in written.setdefault((vary.file, vary.line), []):
            if vary.kind == "deck":
                what = "both swap the whole of %s" % vary.file
            elif earlier.first <= vary.last and vary.first <= earlier.last:
                what = "both write columns %d-%d of %s line %d" % (
                    max(earlier.first, vary.first), min(earlier.last, vary.last), vary.file,
                    vary.line)
            else:
                continue
            _fail(path, "vary entries %d (%s) and %d (%s) %s" % (
                earlier.index, earlier.name, vary.index, vary.name, what))
        written[(vary.file, vary.line)].append(vary)


def groups_of(varies):
    """The entries in groups, in study file order: an entry without a group alone, the
    entries of one group (which are zipped) together."""
    groups = []
    named = {}
    for vary in varies:
        if vary.group is None:
            groups.append([vary])
        elif vary.group in named:
            named[vary.group].append(vary)
        else:
            named[vary.group] = [vary]
            groups.append(named[vary.group])
    return groups


def _combine(path, varies):
    """Variants: entries of a group zipped, groups multiplied, in study file order."""
    groups = groups_of(varies)
    for members in groups:
        counts = {len(vary.values) for vary in members}
        if len(counts) > 1:
            _fail(path, "group %s zips entries of different lengths (%s)"
                  % (members[0].group, ", ".join("%s: %d" % (v.name, len(v.values))
                                                 for v in members)))
    if not groups:
        return [Variant(0, [])]
    variants = []
    for number, choice in enumerate(itertools.product(
            *[range(len(members[0].values)) for members in groups])):
        picks = []
        for members, k in zip(groups, choice):
            picks.extend((vary, k) for vary in members)
        picks.sort(key=lambda pick: pick[0].index)
        variants.append(Variant(number, picks))
    names = [variant.directory_name for variant in variants]
    if len(set(names)) != len(names):
        _fail(path, "two variants write the same values (the same folder name)")
    return variants


def _read_study_file(path):
    """The TOML data of a study file (a regular file of at most MAX_STUDY_BYTES bytes)."""
    return read_toml(path, "study file", StudyError)


def _count(entries):
    """The number of variants the vary entries make, from the lengths of their lists alone
    (a group by its longest entry), before any variant is formed."""
    alone, groups = 1, {}
    for entry in entries:
        if not isinstance(entry, dict):
            continue
        values = entry.get("values", entry.get("decks"))
        count = max(len(values), 1) if isinstance(values, list) else 1
        group = entry.get("group")
        if isinstance(group, str):
            groups[group] = max(groups.get(group, 1), count)
        else:
            alone *= count
    return alone * math.prod(groups.values())


def _folder(path, head, key, default=None):
    value = head.get(key, default)
    if not isinstance(value, str) or not value:
        _fail(path, "[study] %s must be the name of a folder" % key)
    return value


def _output_folder(path, head, top):
    """The study's output folder: `output` (default out) inside the study's folder `top`,
    or an absolute path anywhere."""
    output = _folder(path, head, "output", "out")
    if not os.path.isabs(output) and not inside(os.path.join(top, output), top):
        _fail(path, "output folder %s lies outside the study's folder %s (an absolute path "
              "may name a folder elsewhere)" % (output, top))
    return os.path.normpath(os.path.join(top, output))


def _vary_entries(path, data, max_variants):
    """The [[vary]] entries of a study file, refused when they make more than `max_variants`
    variants (counted from their lists alone, before any variant is formed)."""
    entries = data.get("vary", [])
    if not isinstance(entries, list):
        _fail(path, "vary must be an array of tables ([[vary]])")
    count = _count(entries)
    if count > max_variants:
        _fail(path, "%d variants, more than the %d a study may have (--max-variants N allows "
              "more)" % (count, max_variants))
    return entries


def _check_folders(path, study, deck_folder=True):
    """The output folder never lies in the base folder of decks, and no variant folder is a
    link, a file or the base folder (or holds it).  A study of a model has no base of decks
    (`deck_folder` false): its variants' folders are checked alone."""
    if deck_folder and inside(study.output, study.base):
        _fail(path, "output folder %s lies in the base folder %s: the variants would be "
              "read as decks" % (study.output, study.base))
    for variant in study.variants:
        folder = study.folder(variant)
        if os.path.islink(folder):
            _fail(path, "variant folder %s is a link; remove it" % folder)
        if os.path.lexists(folder) and not os.path.isdir(folder):
            _fail(path, "variant folder %s is a file; remove it" % folder)
        if deck_folder and inside(study.base, folder):
            _fail(path, "variant folder %s would be or hold the base folder; give the study "
                  "another output" % folder)


def _with_precision(path, head, chain):
    """The chain with every program step in the study's precision: `precision = 64` (the
    bits of every real of the programs; 32, the default, leaves the steps as they are)."""
    precision = head.get("precision", 32)
    if isinstance(precision, bool) or precision not in (32, 64):
        _fail(path, "precision must be 32 or 64, not %r" % (precision,))
    if precision == 32:
        return chain
    return [(command, options + ["--precision=64"])
            if command in PROGRAMS and not any(o.startswith("--precision") for o in options)
            else (command, options) for command, options in chain]


def _timeout(path, head):
    value = head.get("timeout")
    if value is not None and not (isinstance(value, (int, float)) and not isinstance(value, bool)
                                  and _finite(value) and value > 0):
        _fail(path, "timeout must be a number of seconds above 0, not %r" % (value,))
    return value


# The keys of [study] in a study of decks.
STUDY_KEYS = frozenset(("base", "chain", "output", "pictures", "precision", "timeout"))


def load_study(path, max_variants=MAX_VARIANTS):
    """The study of a study file; StudyError (one line) for anything it cannot run as it
    stands, a study of more than `max_variants` variants among them."""
    data = _read_study_file(path)
    top = os.path.dirname(os.path.abspath(path))
    head = data.get("study")
    if not isinstance(head, dict):
        _fail(path, "no [study] table")
    if "model" in head:
        from .models import load_model_study
        return load_model_study(path, data, head, max_variants)
    for key in ("base", "chain"):
        if key not in head:
            _fail(path, "[study] has no %s" % key)
    unknown = sorted(set(head) - STUDY_KEYS)
    if unknown:
        # A misspelt limit (timout = 60) must not be a study without that limit.
        _fail(path, "[study] has no key %s (it takes %s)"
              % (unknown[0], ", ".join(sorted(STUDY_KEYS))))
    base = os.path.normpath(os.path.join(top, _folder(path, head, "base")))
    output = _output_folder(path, head, top)
    chain = head["chain"]
    if not isinstance(chain, list) or not chain:
        _fail(path, "chain must be a list of commands")
    chain = [_parse_step(path, step) for step in chain]
    pictures = head.get("pictures", True)
    if not isinstance(pictures, bool):
        _fail(path, "pictures must be true or false")
    if not pictures:
        # No pictures anywhere: floorrate writes its numbers alone, and loads no plotting.
        chain = [(command, options + ["--no-plots"])
                 if command == "floorrate" and "--no-plots" not in options
                 else (command, options) for command, options in chain]
    chain = _with_precision(path, head, chain)
    timeout = _timeout(path, head)
    entries = _vary_entries(path, data, max_variants)
    if not inside(base, top):
        _fail(path, "base folder %s lies outside the study's folder %s" % (base, top))
    decks, modes = _read_base(path, base)
    varies = [_vary(path, index, entry, decks) for index, entry in enumerate(entries, 1)]
    _check_alternatives(path, varies, decks)
    _check_overlaps(path, varies)
    names = set()
    for vary in varies:
        if vary.name in names:
            _fail(path, "two vary entries are named %s" % vary.name)
        names.add(vary.name)
    study = Study(path, base, chain, output, varies, _combine(path, varies), decks, modes)
    study.pictures = pictures
    study.timeout = timeout
    _check_folders(path, study)
    return study
