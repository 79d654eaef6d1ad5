#!/usr/bin/env bash
# Fails when a built program would take a float or double function from the shared libm: none
# of the functions (float or double names) may be an undefined dynamic symbol of the program,
# its sine (and its double sine, where it calls one) must be the static archive's own
# definition, and the C library's string functions must stay the system's.
#
#   check_link.sh BIN_DIR PROGRAM ...
set -euo pipefail
bin=$1
shift
functions='sin|cos|tan|sincos|asin|acos|atan|atan2|sinh|cosh|tanh|exp|exp2|exp10|expm1|log|log10|log2|log1p|pow|hypot|cbrt'
status=0
for program in "$@"; do
  file=$bin/$program
  [ -x "$file" ] || { echo "$program: not built in $bin"; status=1; continue; }
  from_libm=$(nm -D --undefined-only "$file" | awk '{ print $NF }' | sed 's/@.*//' |
              grep -E -x "($functions)[fl]?" || true)
  if [ -n "$from_libm" ]; then
    echo "$program: takes $(echo $from_libm | tr ' ' ',') from the shared libm"
    status=1
  fi
  symbols=$(nm "$file")
  if ! grep -E ' [Tt] sinf$' <<< "$symbols" > /dev/null; then
    echo "$program: sinf is not defined in the program (the static archive was not linked)"
    status=1
  fi
  # a program that calls floatmath's double sine holds the archive's sin as well
  if grep -E ' [Tt] _ZN9floatmath3sinEd$' <<< "$symbols" > /dev/null &&
     ! grep -E ' [Tt] sin$' <<< "$symbols" > /dev/null; then
    echo "$program: sin is not defined in the program (the double functions do not come from the static archive)"
    status=1
  fi
  taken=$(awk '$2 ~ /^[TtWw]$/ { print $3 }' <<< "$symbols" |
          sed -n -E 's/^_ZN[0-9]+__llvm_libc_[0-9_]+[0-9]+(mem[a-z]*|str[a-z]*|malloc|free)E.*/\1/p' || true)
  if [ -n "$taken" ]; then
    echo "$program: defines $(echo $taken | tr ' ' ',') itself (the whole archive was linked, not its float functions)"
    status=1
  fi
done
[ $status -ne 0 ] || echo "all float and double functions of $* are the static archive's"
exit $status
