#!/usr/bin/env bash
# Installs the Debian packages the suite needs when they are missing: the LLVM C library's
# static archive (the programs' correctly rounded float functions), and the system Python with
# numpy, scipy and matplotlib for the companion commands (floorplot, floorrate, floorstudy).
# With --tests also what only the tests use: MPFR (the float functions' reference), Dask's
# distributed (a study on a local cluster), Chromium (the overview page in a browser), and
# venv, setuptools and wheel (the companion package installed into a virtual environment).
# Runs apt-get as root (CI) and otherwise says what to install; CMake then stops with the same
# package name if the archive is still missing.
#
#   scripts/install-needs.sh [--tests]
set -euo pipefail
missing=()
[ -f /usr/lib/llvm-19/lib/libllvmlibc.a ] || missing+=(libllvmlibc-19-dev)
python=/usr/bin/python3
if [ ! -x "$python" ]; then
  missing+=(python3 python3-numpy python3-scipy python3-matplotlib)
else
  "$python" -c 'import numpy' 2>/dev/null || missing+=(python3-numpy)
  "$python" -c 'import scipy.signal' 2>/dev/null || missing+=(python3-scipy)
  "$python" -c 'import matplotlib' 2>/dev/null || missing+=(python3-matplotlib)
fi
if [ "${1:-}" = "--tests" ]; then
  [ -f /usr/include/mpfr.h ] || missing+=(libmpfr-dev)
  { [ -x "$python" ] && "$python" -c 'import distributed' 2>/dev/null; } || missing+=(python3-distributed)
  [ -x /usr/bin/chromium ] || missing+=(chromium)
  for package in python3-venv python3-setuptools python3-wheel; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
fi
[ ${#missing[@]} -gt 0 ] || exit 0
if [ "$(id -u)" = 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "missing Debian packages: ${missing[*]} (sudo apt-get install ${missing[*]})" >&2
fi
