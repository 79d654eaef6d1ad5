"""floorstudy run|report STUDY.toml, floorstudy worker SCHEDULER: the command line."""

import argparse
import math
import os
import signal
import sys
import threading

from ..console import say, tell

USAGE = """usage: floorstudy run STUDY.toml [--jobs N] [--dask tcp://HOST:PORT] [--skip COMMAND]
                            [--timeout SECONDS] [--max-variants N]
       floorstudy report STUDY.toml [--all-pictures] [--jobs N] [--max-variants N]
       floorstudy worker tcp://HOST:PORT [DASK WORKER OPTION ...]

run     writes every variant's decks into its own folder under the study's output folder,
        runs the chain there (variants already done with the same decks are not run
        again) and writes results.csv and results.json, one row per variant;
        --timeout ends a variant whose chain runs longer (and marks it timeout), and a
        study of more than --max-variants variants (default 10000) is refused
report  draws the headline numbers against the study's axes and writes the overview page
        report.html in the output folder, with a link to each variant's own page
        (floorplot --html of its folder, drawn by --jobs workers where it is not yet);
        --all-pictures puts every picture of every variant on the study's page instead
worker  runs a Dask worker for 'run --dask' in this Python, which imports this package
        (the options are those of 'dask worker': --nworkers 4 --nthreads 1)"""


class UsageError(ValueError):
    """A command line that cannot be run as it stands: one line."""


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def _parser():
    parser = _Parser(prog="floorstudy", add_help=False, usage=USAGE)
    parser.add_argument("action", choices=("run", "report"))
    parser.add_argument("study")
    parser.add_argument("--jobs", type=int)
    parser.add_argument("--dask")
    parser.add_argument("--skip", action="append", default=[])
    parser.add_argument("--all-pictures", action="store_true")
    parser.add_argument("--timeout", type=float)
    parser.add_argument("--max-variants", type=int)
    return parser


class Terminated(KeyboardInterrupt):
    """A request to stop (SIGTERM, SIGHUP) taken as an interrupt, so that the programs
    running for the study are ended with it rather than left running without it."""

    def __init__(self, number):
        super().__init__()
        self.status = 128 + number


def _stop_on_request(number, frame):
    raise Terminated(number)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] == ["worker"]:
        return _worker(argv[1:])
    if not argv or any(arg in ("-h", "--help") for arg in argv):
        print(USAGE)
        return 0 if argv else 2
    from . import study as studies
    if threading.current_thread() is threading.main_thread():
        for number in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, _stop_on_request)
    try:
        options = _parser().parse_args(argv)
        if options.jobs is not None and options.jobs < 1:
            raise UsageError("--jobs %d: at least one worker" % options.jobs)
        if options.action == "report" and options.dask:
            raise UsageError("report takes no --dask")
        if options.action == "run" and options.all_pictures:
            raise UsageError("run takes no --all-pictures (report does)")
        if options.action == "report" and options.timeout is not None:
            raise UsageError("report takes no --timeout")
        if options.timeout is not None and not 0.0 < options.timeout < math.inf:
            raise UsageError("--timeout %g: a number of seconds above 0" % options.timeout)
        if options.max_variants is not None and options.max_variants < 1:
            raise UsageError("--max-variants %d: at least one" % options.max_variants)
        study = studies.load_study(options.study,
                                   options.max_variants or studies.MAX_VARIANTS)
        if options.timeout is not None:
            study.timeout = options.timeout
        for command in options.skip:
            kept = [step for step in study.chain if step[0] != command]
            if len(kept) == len(study.chain):
                raise UsageError("--skip %s: the chain has no such step" % command)
            if options.action == "run":
                say("floorstudy: %s skipped: its columns stay out of the table" % command)
            study.chain = kept
        if options.action == "run":
            return _run(study, options)
        return _report(study, options)
    except (UsageError, studies.StudyError) as fault:
        tell("floorstudy: %s" % fault)
        return 2
    except OSError as fault:
        where = fault.filename if fault.filename else ""
        tell("floorstudy: %s%s" % (where + ": " if where else "", fault.strerror or fault))
        return 1
    except ImportError as fault:
        from ..commands import missing_modules
        tell("floorstudy: %s" % (missing_modules([fault.name]) or fault))
        return 1
    except KeyboardInterrupt as fault:
        print(file=sys.stderr)     # below a progress bar
        tell("floorstudy: interrupted; the variants done so far are kept, and the next run "
             "goes on from there")
        return getattr(fault, "status", 130)


def _run(study, options):
    from . import chain, runner
    try:
        jobs = runner.run_study(study, jobs=options.jobs, dask=options.dask)
    except (chain.ChainError, runner.BusyError) as fault:
        tell("floorstudy: %s" % fault)
        return 1
    failed = [job for job in jobs if job.status != "ok"]
    for job in failed:
        tell("floorstudy: %s: %s" % (job.variant.directory_name, job.status))
    say("%d variants, %d failed: %s" % (len(jobs), len(failed),
                                        os.path.join(study.output, "results.csv")))
    return 1 if failed else 0


def _report(study, options):
    from . import report, runner
    results = os.path.join(study.output, "results.json")
    try:
        with runner.output_lock(study.output, create=False):
            page = report.study_report(study, all_pictures=options.all_pictures,
                                       jobs=options.jobs)
    except FileNotFoundError:
        tell("floorstudy: %s: no results yet (run the study first)" % results)
        return 1
    except runner.BusyError as fault:
        tell("floorstudy: %s" % fault)
        return 1
    say("wrote %s" % page)
    return 0


def _worker(argv):
    """A Dask worker in this process: its tasks import this package as this process does."""
    if not argv or argv[0] in ("-h", "--help"):
        print(USAGE)
        return 0 if argv else 2
    from distributed.cli import dask_worker
    try:
        dask_worker.main(args=argv, prog_name="floorstudy worker")
    except SystemExit as end:
        return end.code if isinstance(end.code, int) else (0 if end.code is None else 1)
    return 0
