"""floorvalidate: the suite's validation manual, generated from the suite's own runs.

Every case of validation/cases/ is run through the built (or installed) programs in a scratch
folder, its results are compared with closed forms and published values, and the manual
docs/validation/README.md is written with its convergence plots.  Run from validation/ as

    python3 -m floorvalidate [--bin DIR] [--full] [--check] ...
"""
