"""Small decks and history files written the way the programs write them."""

import math
import os
import shutil

from tests import DATA

STUDY = os.path.join(DATA, "study")


def e12_4(value):
    """A value as an E12.4 field: '  0.1234E+00'."""
    if value == 0.0:
        return "  0.0000E+00"
    exponent = math.floor(math.log10(abs(value))) + 1
    digits = round(abs(value) / 10.0 ** exponent * 10000)
    if digits >= 10000:
        digits //= 10
        exponent += 1
    text = "%s0.%04dE%+03d" % ("-" if value < 0 else "", digits, exponent)
    return text.rjust(12)


def write_lines(path, lines):
    with open(path, "w", newline="") as handle:
        handle.write("".join(line + "\r\n" for line in lines))


def sound_deck(samples, dt_ms, points, run_type=1):
    """A room deck with the given calculation points on the grid of the vibration deck's output
    region (4 by 2 elements: columns of 0.75, 0.75, 1.25 and 1.25 m, rows of 1 m), as the chain
    of write_vibration's deck would have it."""
    return ["FIXTURE ROOM",
            "%5d%5d%10.3f%5d%5d" % (samples, samples // 2, dt_ms, 1, run_type),
            "%10.2f%10.2f%10.2f" % (5.0, 4.0, 2.7),
            "%10.2f%10.2f%10.2f%10.2f%5d%5d" % (4.0, 2.0, 0.0, 0.0, 4, 2),
           " 2 2 2", "%10.3f%10.3f" % (0.75, 1.25), " 1 2", "%10.3f" % 1.0,
            "%5d%5d%5d%5d" % (len(points), 4, 4, 4)] + \
           ["%10.3f%10.3f%10.3f" % p for p in points] + \
           [" 0.500E-01 0.000E+00 0.200E-01 0.000E+00"]


def write_room(directory, dt, histories, points=None, run_type=1):
    """sound-d.txt and roomwave.txt for pressure histories (Pa), one list per point."""
    points = points or [(1.0 + p, 1.0, 1.2) for p in range(len(histories))]
    samples = len(histories[0])
    write_lines(os.path.join(directory, "sound-d.txt"),
                sound_deck(samples, dt * 1000.0, points, run_type))
    write_lines(os.path.join(directory, "roomwave.txt"),
                ["".join(e12_4(h[k]) for h in histories) for k in range(samples)])


def write_vibration(directory, dt, accelerations):
    """respn-d.txt (the floorplot fixture deck with this dt and step count, writing accwork0
    with accelerations for roomspl) and wave0.txt holding the accelerations of its two output
    points, nodes 8 and 5."""
    steps = len(accelerations[0])
    with open(os.path.join(STUDY, "respn-d.txt"), newline="") as handle:
        lines = handle.read().split("\r\n")
    lines = [line for line in lines if line]
    lines[1] = lines[1][:25] + "%5d" % 1 + lines[1][30:]      # work-file mode 1
    lines[25] = "%10.2f%10.2f%5d%5d%5d%5d%5d%5d%5d%5d" % (1.4, dt * 1000.0, steps, 1, 2, 8, 5,
                                                      0, 0, 0)
    write_lines(os.path.join(directory, "respn-d.txt"), lines)
    write_lines(os.path.join(directory, "wave0.txt"),
                ["".join(e12_4(a[k]) + e12_4(0.0) + e12_4(0.0) for a in accelerations)
                 for k in range(steps)])


def copy_study(directory):
    for name in os.listdir(STUDY):
        shutil.copy(os.path.join(STUDY, name), directory)
