"""What the companion commands print on the terminal.

Every line a command prints goes through `shown`, which writes each control character (a
code below 0x20, 0x7F, and the C1 codes 0x80 to 0x9F that a deck read as Latin-1 may hold)
as \\xHH with two lower-case hex digits, as the programs do: a deck title, a field's text or
a folder name echoed in a message can then never drive the terminal.  Other characters stay.
"""

import re
import sys

__all__ = ["shown", "say", "tell"]

_CONTROL = re.compile("[\x00-\x1f\x7f-\x9f]")


def shown(text):
    """The text with its control characters escaped."""
    return _CONTROL.sub(lambda match: "\\x%02x" % ord(match.group()), str(text))


def say(text):
    """One line on standard output."""
    print(shown(text))


def tell(text):
    """One line on standard error, after what standard output holds so far (so that the
    two keep their order on one terminal)."""
    sys.stdout.flush()
    print(shown(text), file=sys.stderr)
