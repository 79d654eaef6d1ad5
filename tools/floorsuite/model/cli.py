"""floormodel write|run MODEL.toml DIR: the command line."""

import os
import sys

USAGE = """usage: floormodel write MODEL.toml DIR
       floormodel run MODEL.toml DIR [--jobs N]

write   checks the model (a floor in SI units, docs/models.md) and writes, in one folder of
        DIR per chain and source position, every deck its analyses need, from one grid,
        one time step and one record length
run     writes them, runs the chains (--jobs at a time, default: the processors this
        process may use), rates the histories with floorrate, prints one table of answers
        and writes DIR/answers.json"""


class UsageError(ValueError):
    """A command line that cannot be run as it stands: one line."""


def _arguments(argv):
    if len(argv) < 3 or argv[0] not in ("write", "run"):
        raise UsageError("give write or run, a model file and a folder")
    action, model, directory, rest = argv[0], argv[1], argv[2], argv[3:]
    jobs = None
    while rest:
        option = rest.pop(0)
        if action == "run" and option.startswith("--jobs"):
            value = option.partition("=")[2] if "=" in option else (rest.pop(0) if rest
                                                                     else "")
            if not value.isdigit() or int(value) < 1:
                raise UsageError("--jobs %s: a number of workers, 1 or more" % value)
            jobs = int(value)
        else:
            raise UsageError("%s takes no argument %s" % (action, option))
    return action, model, directory, jobs


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if not argv or any(arg in ("-h", "--help") for arg in argv):
        print(USAGE)
        return 0 if argv else 2
    from .format import ModelError, load_model
    from .plan import make_plan
    from . import deckwriter, report
    try:
        action, path, directory, jobs = _arguments(argv)
        model = load_model(path)
        plan = make_plan(model)
        found = deckwriter.chains(plan)
    except UsageError as fault:
        print("floormodel: %s" % fault, file=sys.stderr)
        print(USAGE, file=sys.stderr)
        return 2
    except ModelError as fault:
        print("floormodel: %s: %s" % (path, fault), file=sys.stderr)
        return 2
    sys.stdout.flush()
    for warning in plan.warnings:
        print("floormodel: warning: %s: %s" % (path, warning), file=sys.stderr)
    for chain in found:
        for name, deck in chain.decks.items():
            for line, value, text in deck.rounded:
                if abs(float(text) - value) <= 1e-4 * abs(value):
                    continue         # a derived value's last digits
                print("floormodel: warning: %s, line %d: %r is written as %s, the most "
                      "digits its field holds" % (os.path.join(chain.folder, name), line,
                                                  value, text), file=sys.stderr)
    if action == "run":
        from . import run
        lacking = run.lacking_precision(plan, found)
        if lacking:
            print("floormodel: %s" % lacking, file=sys.stderr)
            return 2
    try:
        deckwriter.write_chains(found, directory)
    except OSError as fault:
        print("floormodel: %s" % (fault if not fault.strerror else
                                  "%s: %s" % (fault.filename or directory, fault.strerror)),
              file=sys.stderr)
        return 1
    for line in report.summary(plan, found, directory):
        print(line)
    if action == "write":
        return 0
    try:
        return run.run_model(plan, found, directory, jobs)
    except KeyboardInterrupt:
        print("\nfloormodel: interrupted; the folders keep what their steps wrote",
              file=sys.stderr)
        return 130
