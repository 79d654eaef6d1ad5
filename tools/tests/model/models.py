"""Models of the floormodel tests, as the tables a model file holds."""

import copy
import os
import tempfile

from floorsuite.model.tomlwriter import dumps

_MINIMAL = {
    "slab": {"length_x": 3.0, "length_y": 2.4, "thickness": 0.15, "youngs_modulus": 30e9,
             "poisson": 0.2, "density": 2400, "supports": "simple", "element_size": 0.3},
    "damping": {"ratio": 0.02, "between": [15, 500]},
    "analysis": {"modes": 6},
}

# Every part of the format at once, on a small slab: a clamped, a free and two simply
# supported edges, a rib, a point mass and spring, a screed over part of the slab, the room,
# a source of each kind and every analysis.
_SMALL = {
    "title": "SMALL",
    "slab": {"length_x": 3.0, "length_y": 2.4, "thickness": 0.15, "youngs_modulus": 30e9,
             "poisson": 0.2, "density": 2400,
             "supports": {"x0": "clamped", "x1": "simple", "y0": "simple", "y1": "free"},
             "element_size": 0.3,
             "ribs": [{"along": "x", "at": 1.2, "width": 0.2, "depth": 0.3}],
             "masses": [{"at": [0.9, 0.6], "mass": 150}],
             "springs": [{"at": [2.1, 2.1], "stiffness": 2e6}]},
    "screed": {"thickness": 0.04, "density": 2000, "youngs_modulus": 20e9, "poisson": 0.2,
               "dynamic_stiffness": 15e6, "area": [0.6, 0.0, 3.0, 2.4]},
    "damping": {"ratio": 0.02, "between": [15, 500]},
    "room": {"height": 2.5, "reverberation_time": 0.6},
    "source": [{"kind": "rubber-ball", "positions": [[1.5, 0.9]]},
               {"kind": "bang-machine", "positions": [[2.1, 1.5]]},
               {"kind": "heel-drop", "positions": [[1.2, 1.8]]},
               {"kind": "half-sine", "peak": 1500, "duration": 0.02,
                "positions": [[2.4, 0.9]]},
               {"kind": "table", "times": [0, 0.005, 0.02], "forces": [0, 800, 0],
                "positions": [[0.3, 1.5]]}],
    "analysis": {"modes": 6, "impact": True, "vibration": [[1.5, 1.2], [2.4, 1.8]],
                 "power": True, "without_screed": True},
}


def minimal():
    return copy.deepcopy(_MINIMAL)


def small():
    return copy.deepcopy(_SMALL)


def write(test, data, name="floor.toml"):
    """The model in a file of a scratch folder that the test removes; returns its path."""
    folder = tempfile.mkdtemp(prefix="floormodel-")
    test.addCleanup(__import__("shutil").rmtree, folder, True)
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(dumps(data))
    return path
