"""floorrate [DIR ...]: ratings of study working directories into DIR/ratings.txt,
DIR/ratings.json and DIR/plots/ratings.png and .svg."""

import json
import os
import sys
import warnings

from ..console import say, tell
from ..outputs import replace_file

USAGE = """usage: floorrate [--no-plots] [--horizontal] [DIR ...]

Rates each working directory (default: the current one) from the histories the programs wrote:
  roomwave.txt with sound-d.txt   room sound: octave-band L_Fmax, L_eq and L_E per point,
                                  L_AFmax, and the heavy impact single number L_i,Fmax,AW
  wave0.txt with respn-d.txt      floor vibration: peak and RMS acceleration, W_b and W_k
                                  weighted RMS, MTVV and VDV, and the response factor R
and writes DIR/ratings.txt (a table), DIR/ratings.json (the same numbers) and
DIR/plots/ratings.png and .svg.  roomwave.txt comes from 'roomspl --histories'.
  --no-plots                      writes the numbers only (and loads no plotting library)
  --horizontal                    also the horizontal weighting W_d (ISO 2631-1) of the
                                  vibration histories: its weighted RMS, MTVV and VDV"""


def data_name(key):
    return "roomwave.txt" if key == "room" else "wave0.txt"


def rate_directory(path, out, err, pictures=True, horizontal=False):
    """Rates one directory; returns True when it wrote its ratings (and, with `pictures`,
    plots/ratings); with `horizontal` the vibration is also weighted with W_d."""
    from . import inputs, ratings
    shown = os.path.normpath(path)
    if not os.path.isdir(path):
        err("floorrate: %s: no such directory" % shown)
        return False
    result = {"directory": shown}
    faults = 0
    running = []
    for key, reader, rater in (("room", inputs.read_room, ratings.rate_room),
                               ("vibration", inputs.read_vibration, None)):
        try:
            data = reader(path)
        except inputs.InputError as fault:
            err("floorrate: %s: %s" % (shown, fault))
            faults += 1
            continue
        if data is None:
            result[key] = None
            continue
        for warning in getattr(data, "warnings", ()):
            err("floorrate: %s: warning: %s" % (shown, warning))
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                if key == "room":
                    result[key] = rater(data)
                else:
                    result[key], running = ratings.rate_vibration(data, horizontal)
        except Exception as fault:  # a history the filters cannot take: say so in one line
            err("floorrate: %s: %s could not be rated: %s: %s"
                % (shown, data_name(key), type(fault).__name__, fault))
            result[key] = None
            faults += 1
            continue
        unbounded = ratings.non_finite(result[key], key)
        if unbounded:
            err("floorrate: %s: %s could not be rated: %s is not a finite number"
                % (shown, data_name(key), unbounded))
            result[key] = None
            faults += 1
    if result.get("room") is None and result.get("vibration") is None:
        if not faults:
            err("floorrate: %s: nothing to rate (looked for roomwave.txt with sound-d.txt "
                "and wave0.txt with respn-d.txt)" % shown)
        return False
    result.setdefault("room", None)
    result.setdefault("vibration", None)
    try:
        replace_file(os.path.join(path, "ratings.txt"), ratings.table(result))
        replace_file(os.path.join(path, "ratings.json"),
                     json.dumps(result, indent=1, allow_nan=False) + "\n")
        picture = None
        if pictures:
            from . import plots   # matplotlib is loaded only where a picture is drawn
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                picture = plots.draw(result, running, os.path.join(path, "plots"))
    except OSError as fault:
        where = os.path.relpath(fault.filename, path) + ": " if fault.filename else ""
        err("floorrate: %s: cannot write the ratings: %s%s"
            % (shown, where, fault.strerror or fault))
        return False
    except Exception as fault:  # a picture that fails must not hide the numbers written
        err("floorrate: %s: plots/ratings could not be drawn: %s: %s"
            % (shown, type(fault).__name__, fault))
        return False
    if picture:
        out("%s: wrote ratings.txt, ratings.json, %s and .svg"
            % (shown, os.path.relpath(picture, path)))
    else:
        out("%s: wrote ratings.txt and ratings.json" % shown)
    for key in ("room", "vibration"):
        if result[key] is not None:
            for note in result[key]["notes"]:
                out("%s: note: %s" % (shown, note))
    return faults == 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if any(arg in ("-h", "--help") for arg in argv):
        print(USAGE)
        return 0
    pictures = "--no-plots" not in argv
    horizontal = "--horizontal" in argv
    argv = [arg for arg in argv if arg not in ("--no-plots", "--horizontal")]
    options = [arg for arg in argv if arg.startswith("-") and arg != "-"]
    if options:
        tell("floorrate: unknown option %s" % options[0])
        print(USAGE, file=sys.stderr)
        return 2

    ok = True
    for path in argv or ["."]:
        ok = rate_directory(path, say, tell, pictures, horizontal) and ok
    return 0 if ok else 1
