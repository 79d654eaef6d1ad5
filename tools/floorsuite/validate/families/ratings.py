"""Ratings: floorrate's frequency weightings, Fast time weighting and heavy impact rating,
from histories written for each case (roomwave.txt, wave0.txt) and run through the command."""

import math

import numpy as np

from ...files.ratings import read_ratings_json
from .. import decks, references
from ..results import CaseResult, Tolerance
from ..runner import Run
from .common import failure_text, stopped_runs_note

TITLE = "Ratings"
INTRO = (
    "floorrate (tools/floorrate/floorrate) run as a command on files written for each case: "
    "roomwave.txt with its sound-d.txt for the room ratings, wave0.txt with its respn-d.txt "
    "for the vibration ratings.  Tones, bursts and the worked example are sampled exactly "
    "(to the four digits of E12.4), so that what floorrate reports can be held against the "
    "standards' tables.  floorrate computes in double and has no precision of its own: it "
    "runs once, and both columns show that one result.")

PRESSURE_AMPLITUDE = 1.0     # Pa


def _room_files(case, dt_ms, pressures):
    n = len(pressures[0])
    points = [(0.5 + 0.1 * k, 0.5, 0.5) for k in range(len(pressures))]
    deck = decks.sound_deck(case.title, n, n // 2, dt_ms, (5.0, 4.0, 3.0), (1.0, 1.0), (0.0, 0.0), 1, 1,
                            points, (1, 1, 1), (0.05, 0.0, 0.0, 0.0))
    return {"sound-d.txt": deck, "roomwave.txt": decks.roomwave(pressures)}


def _vibration_files(case, dt_ms, accelerations):
    n = len(accelerations[0])
    deck = decks.respn_deck(case.title, 210000.0, 0.2, 2.4, 150.0, 2000.0, 2000.0, 2, 2,
                            {"x0": "simple", "xl": "simple", "y0": "simple", "yl": "simple"},
                            1.4, dt_ms, n, [5, 4, 6, 2, 8][:len(accelerations)])
    zeros = [0.0] * n
    return {"respn-d.txt": deck, "wave0.txt": decks.wave0([(a, zeros, zeros) for a in accelerations])}


def _tones(frequencies, dt_ms, seconds, rise_s=0.0):
    """Sines of amplitude 1 that rise over rise_s by a raised cosine (so that switching on adds
    no broadband transient) and hold to the end of the record."""
    t = np.arange(int(round(seconds / (dt_ms / 1000.0)))) * dt_ms / 1000.0
    envelope = np.ones_like(t)
    if rise_s > 0:
        rising = t < rise_s
        envelope[rising] = 0.5 - 0.5 * np.cos(math.pi * t[rising] / rise_s)
    return [PRESSURE_AMPLITUDE * envelope * np.sin(2.0 * math.pi * f * t) for f in frequencies]


def _signals(case, group):
    """(dt ms, histories) of one run of a case."""
    kind = case["kind"]
    dt = group["dt_ms"]
    if kind == "a-weighting":
        return dt, _tones([references.exact_third_octave(f) for f in group["nominal_hz"]], dt, group["seconds"],
                          group.get("rise_s", 0.0))
    if kind == "vibration":
        return dt, _tones(group["nominal_hz"], dt, group["seconds"], group.get("rise_s", 0.0))
    if kind == "toneburst":
        n = int(round(case["seconds"] / (dt / 1000.0)))
        t = np.arange(n) * dt / 1000.0
        tone = PRESSURE_AMPLITUDE * np.sin(2.0 * math.pi * case["tone_hz"] * t)
        out = [tone]
        start = case["burst_start_s"]
        for duration_ms in case["bursts_ms"]:
            out.append(np.where((t >= start - 1e-12) & (t < start + duration_ms / 1000.0 - 1e-12), tone, 0.0))
        return dt, out
    if kind == "heavy-impact":
        on, off = case["burst_s"], case["gap_s"]
        bands = case["bands_hz"]
        n = int(round((off + len(bands) * (on + off)) / (dt / 1000.0)))
        t = np.arange(n) * dt / 1000.0
        out = []
        for levels in case["levels_db"]:
            p = np.zeros(n)
            for k, (f, level) in enumerate(zip(bands, levels)):
                start = off + k * (on + off)
                amplitude = math.sqrt(2.0) * 2.0e-5 * 10.0 ** (level / 20.0)
                window = (t >= start) & (t < start + on)
                p[window] = amplitude * np.sin(2.0 * math.pi * f * (t[window] - start))
            out.append(p)
        return dt, out
    raise ValueError("%s: no ratings case kind %r" % (case.name, kind))


def _groups(case):
    return case.get("runs", [{"dt_ms": case.get("dt_ms")}])


def plan(case, full):
    runs = []
    for k, group in enumerate(_groups(case)):
        dt, histories = _signals(case, group)
        files = (_vibration_files if case["kind"] == "vibration" else _room_files)(case, dt, histories)
        # W_d, the horizontal weighting, is formed when asked for.
        arguments = ["--horizontal"] if "W_d" in case.get("weightings", ()) else []
        runs.append(Run("run%d" % (k + 1), "floorrate", files, arguments=arguments, precisions=(32,),
                        cost=len(histories) * len(histories[0]) / 2.0e5))
    return runs


def evaluate(case, outcomes):
    result = CaseResult(case)
    tolerance = Tolerance.of(case["tolerance"])
    kind = case["kind"]
    labelled = []
    for k, group in enumerate(_groups(case)):
        key = "run%d" % (k + 1)
        dt, histories = _signals(case, group)
        rows = []
        if kind == "a-weighting":
            rows = [result.row("A at %g Hz" % f, references.A_WEIGHTS[f], tolerance, "dB", case["source"])
                    for f in group["nominal_hz"]]
        elif kind == "vibration":
            for f in group["nominal_hz"]:
                for name in case["weightings"]:
                    rows.append(result.row("%s at %g Hz" % (name, f), references.vibration_weight(name, f), tolerance,
                                           "", case["sources"][name]))
        elif kind == "toneburst":
            rows = [result.row("Fast, burst of %g ms" % d, r, tolerance, "dB", case["source"])
                    for d, r in zip(case["bursts_ms"], case["reference_db"])]
        elif kind == "heavy-impact":
            rows = [result.row("L_i,Fmax,AW", case["reference_db"], tolerance, "dB", case["source"])]
        outcome = outcomes.get((key, 32))
        if outcome is None:
            continue
        labelled.append(((key, 32), outcome))
        try:
            rating = read_ratings_json(outcome.path("ratings.json"))
        except (OSError, ValueError):
            rating = None
        values = _values(case, rating, histories, dt, rows) if outcome.status == 0 and rating else [None] * len(rows)
        for precision in (32, 64):
            for row, value in zip(rows, values):
                failure = None if value is not None else (
                    "not formed by floorrate" if outcome.status == 0 and rating else failure_text(outcome))
                row.set(precision, value, failure)
    if case.get("departure"):
        result.notes.append(case["departure"])
    stopped_runs_note(result, labelled)
    return result


def _values(case, rating, histories, dt_ms, rows):
    kind = case["kind"]
    if kind == "a-weighting":
        # L_AFmax of each tone less its unweighted Fast maximum, formed from the same samples.
        return [p["LAFmax_dB"] - references.exponential_maximum_level(h, dt_ms / 1000.0)
                for p, h in zip(rating["room"]["points"], histories)]
    if kind == "toneburst":
        steady = rating["room"]["points"][0]["LAFmax_dB"]
        return [p["LAFmax_dB"] - steady for p in rating["room"]["points"][1:]]
    if kind == "heavy-impact":
        return [rating["room"]["LiFmaxAW_dB"]]
    if kind == "vibration":
        out = []
        for p in rating["vibration"]["points"]:
            for name in case["weightings"]:
                key = "rms_%s_ms2" % name.replace("_", "")
                value = p.get(key)
                out.append(value / p["rms_ms2"] if value is not None and p["rms_ms2"] else None)
        return out
    return [None] * len(rows)
