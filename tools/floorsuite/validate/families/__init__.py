"""The families of cases, in the order of the manual.  Each module gives

    TITLE, INTRO                 the heading and opening paragraph of its part of the manual
    plan(case, full)             the runs of a case (Run objects of runner)
    evaluate(case, outcomes)     its CaseResult, from outcomes[(run key, precision)]
"""

from ..cases import CaseError
from . import plates, static, timeint, room, radiation, ratings, precision

FAMILIES = {
    "plates": plates,
    "static": static,
    "time-integration": timeint,
    "room": room,
    "radiation": radiation,
    "ratings": ratings,
    "precision": precision,
}


def family(name):
    try:
        return FAMILIES[name]
    except KeyError:
        raise CaseError("no family %r (one of %s)" % (name, ", ".join(FAMILIES))) from None
