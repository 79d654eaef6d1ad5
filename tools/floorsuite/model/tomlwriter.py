"""TOML text of a model's tables (Python's tomllib reads TOML but does not write it): what
floorstudy writes as each variant's model, and what reads back to the same tables."""

import json
import math
import re

__all__ = ["dumps"]

_BARE = re.compile(r"^[A-Za-z0-9_-]+$")


def _key(key):
    return key if _BARE.match(key) else json.dumps(key)


def _value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        if math.isnan(value):
            return "nan"
        if math.isinf(value):
            return "inf" if value > 0 else "-inf"
        return repr(value)
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, list):
        return "[" + ", ".join(_value(item) for item in value) + "]"
    if isinstance(value, dict):
        return "{" + ", ".join("%s = %s" % (_key(k), _value(v)) for k, v in value.items()) + "}"
    raise TypeError("no TOML value for %r" % (value,))


def _tables(value):
    return isinstance(value, list) and value and all(isinstance(v, dict) for v in value)


def _table(lines, table, path):
    for key, value in table.items():
        if not isinstance(value, dict) and not _tables(value):
            lines.append("%s = %s" % (_key(key), _value(value)))
    for key, value in table.items():
        name = ".".join(_key(part) for part in path + [key])
        if isinstance(value, dict):
            lines.extend(["", "[%s]" % name])
            _table(lines, value, path + [key])
        elif _tables(value):
            for item in value:
                lines.extend(["", "[[%s]]" % name])
                _table(lines, item, path + [key])


def dumps(data):
    """The TOML text of a dict of tables, arrays of tables and values."""
    lines = []
    _table(lines, data, [])
    return "\n".join(lines).lstrip("\n") + "\n"
