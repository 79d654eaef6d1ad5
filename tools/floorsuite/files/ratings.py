"""floorrate's ratings.json, as it was written (read_ratings_json) and as the numbers of a
study's table (read_ratings).

Names of the numbers are the file's own key paths: nested keys joined by '.', list entries by
their index in brackets (room.points[0].LAFmax_dB, room.LFmax_mean_dB[2]).  The band axis
room.bands_Hz and every text (notes) are left out.
"""

import json

__all__ = ["read_ratings", "read_ratings_json", "ratings_numbers"]


def read_ratings_json(path):
    """A ratings.json as floorrate wrote it: its objects, lists and numbers."""
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)


def read_ratings(path):
    """The numbers of a ratings.json, as {name: number or None}."""
    return ratings_numbers(read_ratings_json(path))


def ratings_numbers(data):
    numbers = {}

    def walk(value, name):
        if name == "room.bands_Hz":
            return
        if isinstance(value, dict):
            for key, item in value.items():
                walk(item, "%s.%s" % (name, key) if name else key)
        elif isinstance(value, list):
            for index, item in enumerate(value):
                walk(item, "%s[%d]" % (name, index))
        elif value is None or (isinstance(value, (int, float)) and not isinstance(value, bool)):
            numbers[name] = value

    walk(data, "")
    return numbers
