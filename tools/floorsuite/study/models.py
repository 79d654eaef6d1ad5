"""Studies of a floormodel model: the values of model keys varied, every deck of a variant
written from its own model.

    [study]
    model = "floor.toml"          # the model, relative to the study file
    output = "out"
    [[vary]]
    name = "thickness"            # the table's column
    key = "slab.thickness"        # a key of the model: tables joined by '.', an entry of an
    values = [0.14, 0.16, 0.18]   # array of tables by its number from 1 (source[2].kind)
    group = "a"                   # optional, as for the deck fields

Each variant's folder holds its model, model.toml, titled with the variant's values; its
chain is `floormodel run model.toml .`, and its row the answers floormodel writes.  Every
variant's model is checked before anything runs: a value the model cannot take is refused
with the entry that holds it.
"""

import copy
import os
import re

from .chain import MODEL_STEP
from .collect import table_column
from .study import (MAX_VARIANTS, Study, StudyError, Vary, Variant, _check_folders, _combine, _fail,
                    _output_folder, _timeout, _vary_entries, entry_label)

__all__ = ["load_model_study", "MODEL"]

MODEL = MODEL_STEP[1][1]           # a variant's model, in its folder
CHAIN = [(MODEL_STEP[0], list(MODEL_STEP[1]))]
_PART = re.compile(r"^([A-Za-z_][A-Za-z0-9_-]*)(?:\[(\d+)\])?$")


def _parts(path, label, key):
    if not isinstance(key, str) or not key:
        _fail(path, "%s: key must name a key of the model (slab.thickness)" % label)
    parts = []
    for part in key.split("."):
        found = _PART.match(part)
        if not found or (found.group(2) is not None and int(found.group(2)) < 1):
            _fail(path, "%s: key %s is no key of a model (tables joined by '.', an entry of "
                        "an array of tables by its number from 1)" % (label, key))
        parts.append((found.group(1), int(found.group(2)) if found.group(2) else None))
    return parts


def _set(model, parts, value):
    """The model with the value at the key's place; None when a table on the way is missing."""
    table = model
    for number, (name, entry) in enumerate(parts):
        last = number == len(parts) - 1
        if last and entry is None:
            table[name] = copy.deepcopy(value)
            return model
        if name not in table:
            return None
        table = table[name]
        if entry is not None:
            if not isinstance(table, list) or not 1 <= entry <= len(table):
                return None
            if last:
                table[entry - 1] = copy.deepcopy(value)
                return model
            table = table[entry - 1]
        if not isinstance(table, dict):
            return None
    return model


def _text(value):
    """A value as the variant's folder name and title show it."""
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, (list, dict)):
        return repr(value).replace(" ", "")
    return str(value)


class KeyVary(Vary):
    def __init__(self, index, name, key, parts, values, group):
        super().__init__(index, name, "", 0, 0, 0, values, group, "key",
                         [_text(v) for v in values])
        self.key = key
        self.parts = parts


class ModelVariant(Variant):
    """A variant of a model: its model, with every key of its picks set and its title
    naming them."""

    def __init__(self, number, picks, base_model, base_title):
        super().__init__(number, picks)
        self.base_model = base_model
        self.base_title = base_title

    def model(self):
        model = copy.deepcopy(self.base_model)
        for vary, k in self.picks:
            _set(model, vary.parts, vary.values[k])
        named = ", ".join("%s=%s" % (vary.name, vary.texts[k]) for vary, k in self.picks)
        model["title"] = " ".join(filter(None, (named, self.base_title)))
        return model

    def decks(self, base_decks=None, alternatives=()):
        from ..model.tomlwriter import dumps
        return {MODEL: dumps(self.model())}


def _key_vary(path, index, entry, model):
    label = entry_label(path, index, entry)
    name = entry["name"]
    if table_column(name):
        _fail(path, "%s: %s names a column the table fills itself; give the entry another "
              "name" % (label, name))
    unknown = sorted(set(entry) - {"name", "key", "values", "group"})
    if unknown:
        _fail(path, "%s: unknown key %s (a study of a model varies model keys: name, key, "
                    "values, group)" % (label, unknown[0]))
    parts = _parts(path, label, entry.get("key"))
    values = entry.get("values")
    if not isinstance(values, list) or not values:
        _fail(path, "%s: values must be a list" % label)
    if _set(copy.deepcopy(model), parts, values[0]) is None:
        _fail(path, "%s: the model has no %s to set" % (label, entry["key"]))
    group = entry.get("group")
    if group is not None and not isinstance(group, str):
        _fail(path, "%s: group must be a name" % label)
    return KeyVary(index, name, entry["key"], parts, values, group)


def load_model_study(path, data, head, max_variants=MAX_VARIANTS):
    """The study of a study file whose [study] names a model: the same limits as a study of
    decks (the variant count, the output inside the study's folder unless absolute, the
    variant folders, the time limit)."""
    from ..model.format import ModelError, load_model, parse_model
    from ..model.plan import make_plan
    unknown = sorted(set(head) - {"model", "output", "timeout"})
    if unknown:
        _fail(path, "[study] with a model takes no %s (floormodel writes every deck and runs "
                    "the chain)" % unknown[0])
    top = os.path.dirname(os.path.abspath(path))
    model_path = os.path.normpath(os.path.join(top, str(head["model"])))
    try:
        base = load_model(model_path)
    except ModelError as fault:
        _fail(path, "model: %s" % fault)
    output = _output_folder(path, head, top)
    timeout = _timeout(path, head)
    entries = _vary_entries(path, data, max_variants)
    varies = [_key_vary(path, index, entry, base.data)
              for index, entry in enumerate(entries, 1)]
    names = [vary.name for vary in varies]
    duplicate = [name for name in names if names.count(name) > 1]
    if duplicate:
        _fail(path, "two vary entries are named %s" % duplicate[0])
    variants = [ModelVariant(v.number, v.picks, base.data, base.title)
                for v in _combine(path, varies)]
    for variant in variants:
        try:
            make_plan(parse_model(variant.model(), model_path))
        except ModelError as fault:
            shown = ", ".join("%s = %s" % (vary.key, vary.texts[k])
                              for vary, k in variant.picks)
            raise StudyError("%s: variant %s: %s" % (path, shown, fault)) from None
    with open(model_path, encoding="utf-8") as handle:
        text = handle.read()
    study = Study(path, os.path.dirname(model_path), list(CHAIN), output, varies, variants,
                  {MODEL: text})
    study.timeout = timeout
    _check_folders(path, study, deck_folder=False)
    return study
