"""accwork0: the work file platetrans writes for roomspl and panelpwl.

One record per time step n = 1 ... N, the w of every node of the output region in E10.3
fields on one line (at most 2501), y running fastest; the file holds neither the grid nor the
time step, which come from the decks.
"""

from .layout import Records
from .reports import ReportError, read_history_columns

__all__ = ["Accwork", "read_accwork", "MAX_ACCWORK_VALUES"]

MAX_ACCWORK_VALUES = 2501      # node values a record can hold


class Accwork:
    def __init__(self, histories):
        self.histories = histories    # per node: the values of steps 1 ... N, as printed

    @property
    def steps(self):
        return len(self.histories[0]) if self.histories else 0


def read_accwork(path, nodes, name="accwork0"):
    """The histories of the first `nodes` values of every record."""
    if not 1 <= nodes <= MAX_ACCWORK_VALUES:
        raise ReportError("%s: %d node values a record: a record holds 1 to %d"
                          % (name, nodes, MAX_ACCWORK_VALUES))
    records = Records.from_file(path, name, mode="report")
    if not records.lines:
        raise ReportError("%s holds no records" % name)
    return Accwork(read_history_columns(records, "(%dE10.3)" % MAX_ACCWORK_VALUES, nodes,
                                        "node value"))
