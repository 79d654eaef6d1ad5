"""floorvalidate: the suite's validation manual, generated from the suite's own runs.

Every case of the source tree's validation/cases/ is run through the built (or installed)
programs in a scratch folder, its results are read by the package's readers
(floorsuite.files) and compared with closed forms and published values, and the manual
docs/validation/README.md is written with its convergence plots (see cli).
"""
