#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing: the LLVM C library's
# static archive (the programs' correctly rounded float functions) and, for the tests, MPFR.
# Runs apt-get as root (CI) and otherwise says what to install; CMake then stops with the same
# package name if it is still missing.
#
#   scripts/install-needs.sh [--tests]
set -euo pipefail
missing=()
[ -f /usr/lib/llvm-19/lib/libllvmlibc.a ] || missing+=(libllvmlibc-19-dev)
if [ "${1:-}" = "--tests" ] && [ ! -f /usr/include/mpfr.h ]; then missing+=(libmpfr-dev); fi
[ ${#missing[@]} -gt 0 ] || exit 0
if [ "$(id -u)" = 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "missing Debian packages: ${missing[*]} (sudo apt-get install ${missing[*]})" >&2
fi
