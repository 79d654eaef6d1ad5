#!/usr/bin/env bash
# The study report on a study of 12 variants of the heavy impact example (examples/heavy-impact:
# lower slab 150, 180, 200 and 250 mm, floating slab 40, 60 and 80 mm): runs the study once with
# the programs of a build, then times `floorstudy report` on it and prints its time, the size of
# the study's page and of everything the report wrote.
#
#   bench/study-report.sh [--vs OTHER_TOOLS_DIR] [--all-pictures] [BUILD_DIR]
#
#   BUILD_DIR          the build whose bin/ runs the study (default build)
#   --vs DIR           also times the report of another tree's tools/ (its floorstudy) on a
#                      fresh copy of the same run, for a before and after
#   --all-pictures     times the report that puts every picture on the study's page
#
# The report draws with as many workers as the processors this process may use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
other=""
build=""
options=()
while [ $# -gt 0 ]; do
  case $1 in
    --vs) other=$(cd "$2" && pwd); shift 2 ;;
    --all-pictures) options+=(--all-pictures); shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "${build:-$top/build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# floorstudy of a tools/ folder: its launcher, or a Python script of an older tree run by the
# distribution's Python.
floorstudy() {
  local tools=$1; shift
  local script=$tools/floorstudy/floorstudy
  if head -n 1 "$script" | grep -q python; then
    /usr/bin/python3 "$script" "$@"
  else
    "$script" "$@"
  fi
}

study=$scratch/study
mkdir -p "$study/base"
cp "$top/examples/heavy-impact/respn-d.txt" "$top/examples/heavy-impact/sound-d.txt" "$study/base/"
cat > "$study/study.toml" <<'EOF'
[study]
base = "base"
chain = ["platetrans", "roomspl --histories", "floorrate"]
output = "out"

[[vary]]
name = "lower_mm"                 # record 3 of respn-d.txt: lower slab thickness (mm)
file = "respn-d.txt"
line = 3
columns = [31, 40]
values = [150.0, 180.0, 200.0, 250.0]

[[vary]]
name = "floating_mm"              # record 4: the floating slab's thickness (mm)
file = "respn-d.txt"
line = 4
columns = [31, 40]
values = [40.0, 60.0, 80.0]
EOF
start=$(date +%s.%N)
FLOORSTUDY_BIN="$build/bin" floorstudy "$top/tools" run "$study/study.toml" > /dev/null
end=$(date +%s.%N)
printf 'run of 12 variants: %.1f s\n' "$(echo "$end - $start" | bc)"
cp -a "$study" "$scratch/pristine"

# Times one report on a fresh copy of the run; prints its time, the page and all it wrote.
report() {
  local label=$1 tools=$2
  rm -rf "$study" && cp -a "$scratch/pristine" "$study"
  local before after start end
  before=$(du -sb "$study" | cut -f1)
  start=$(date +%s.%N)
  MPLBACKEND=Agg floorstudy "$tools" report "$study/study.toml" "${options[@]}" > /dev/null
  end=$(date +%s.%N)
  after=$(du -sb "$study" | cut -f1)
  printf '%-7s report: %6.1f s, report.html %6.2f MB, written in all %7.2f MB\n' "$label" \
    "$(echo "$end - $start" | bc)" \
    "$(echo "scale=3; $(stat -c %s "$study/out/report.html") / 1000000" | bc)" \
    "$(echo "scale=3; ($after - $before) / 1000000" | bc)"
}
[ -z "$other" ] || report "other" "$other"
report "this" "$top/tools"
