"""The companion commands of the floor suite in one package.

One module per command (plot: floorplot, rate: floorrate, study: floorstudy, validate:
floorvalidate), the readers of the suite's files that all of them share (files), and the table
of commands with what each needs (commands).  Importing the package imports no third-party
library.
"""
