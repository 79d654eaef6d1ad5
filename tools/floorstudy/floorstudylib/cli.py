"""floorstudy run|report STUDY.toml: the command line."""

import argparse
import os
import sys

from .study import StudyError, load_study

USAGE = """usage: floorstudy run STUDY.toml [--jobs N] [--dask tcp://HOST:PORT] [--skip COMMAND]
       floorstudy report STUDY.toml

run     writes every variant's decks into its own folder under the study's output folder,
        runs the chain there (variants already done with the same decks are not run
        again) and writes results.csv and results.json, one row per variant
report  draws every variant (floorplot) and the comparison plots, and writes the
        overview page report.html in the output folder"""


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        raise StudyError(message)


def _parser():
    parser = _Parser(prog="floorstudy", add_help=False, usage=USAGE)
    parser.add_argument("action", choices=("run", "report"))
    parser.add_argument("study")
    parser.add_argument("--jobs", type=int)
    parser.add_argument("--dask")
    parser.add_argument("--skip", action="append", default=[])
    return parser


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if not argv or any(arg in ("-h", "--help") for arg in argv):
        print(USAGE)
        return 0 if argv else 2
    try:
        options = _parser().parse_args(argv)
        if options.jobs is not None and options.jobs < 1:
            raise StudyError("--jobs %d: at least one worker" % options.jobs)
        if options.action == "report" and (options.jobs or options.dask):
            raise StudyError("report takes no --jobs or --dask")
        study = load_study(options.study)
        for command in options.skip:
            kept = [step for step in study.chain if step[0] != command]
            if len(kept) == len(study.chain):
                raise StudyError("--skip %s: the chain has no such step" % command)
            if options.action == "run":
                print("floorstudy: %s skipped: its columns stay out of the table" % command)
            study.chain = kept
        if options.action == "run":
            return _run(study, options)
        return _report(study)
    except StudyError as fault:
        print("floorstudy: %s" % fault, file=sys.stderr)
        return 2
    except OSError as fault:
        where = fault.filename if fault.filename else ""
        print("floorstudy: %s%s" % (where + ": " if where else "",
                                    fault.strerror or fault), file=sys.stderr)
        return 1
    except ImportError as fault:
        print("floorstudy: %s cannot import %s (install it from the distribution: "
              "python3-%s)" % (sys.executable, fault.name, fault.name), file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("\nfloorstudy: interrupted; the variants done so far are kept, and the next "
              "run goes on from there", file=sys.stderr)
        return 130


def _run(study, options):
    from . import chain, runner
    try:
        jobs = runner.run_study(study, jobs=options.jobs, dask=options.dask)
    except chain.ChainError as fault:
        print("floorstudy: %s" % fault, file=sys.stderr)
        return 1
    failed = [job for job in jobs if job.status != "ok"]
    for job in failed:
        print("floorstudy: %s: %s" % (job.variant.directory_name, job.status), file=sys.stderr)
    print("%d variants, %d failed: %s" % (len(jobs), len(failed),
                                          os.path.join(study.output, "results.csv")))
    return 1 if failed else 0


def _report(study):
    from . import report
    try:
        page = report.study_report(study)
    except FileNotFoundError:
        print("floorstudy: %s: no results yet (run the study first)"
              % os.path.join(study.output, "results.json"), file=sys.stderr)
        return 1
    print("wrote %s" % page)
    return 0
