#!/usr/bin/env bash
# One report of the kernels against what the machine allows, each floor or peak measured in
# the same run: the time of each kernel, its floor or peak, and the ratio; then the whole
# programs on the capacity decks at 1 and 2 processors against another build.
#
#   bench/report.sh [--vs BASE_BIN_DIR] [BUILD_DIR]
#
#   BUILD_DIR        the build holding bench/ and bin/ (default build)
#   --vs BASE_DIR    the programs of another build (its bin/) for the whole-program ratios
#
# Every figure names the vector width it ran at.  The band kernels and platemodes' step solution
# run at each width the machine has (FLOOR_VECTOR_BITS=512 and 256 on a machine with 512-bit
# units, the two in turn, twice), and the sound programs' 32-bit kernels at both; the others take
# the processor's widest.  Floors and peaks: the back solution of one vector is a chain of
# dependent additions (rows to their last nonzero entry of U) at the measured add latency, and a
# step's second floor adds the forward step's stream of U at the measured read bandwidth (the
# forward step needs the last values of the back step before it, so the two never overlap);
# platemodes' step solution of 16 vectors against the larger of its back chain and its
# multiply-adds (the forward and back steps' and the two products') at the multiply-and-add peak
# of its width on the cores it runs on; the factor against that peak at its width (the suite
# compiles no fused multiply-add) and against LAPACK's spbtrf on kernels of the same width (asked
# of OpenBLAS by OPENBLAS_CORETYPE: Haswell for 256 bits, SkylakeX for 512), the 64-bit factor
# against the peak for doubles; the 64-bit one-vector solution against its back chain at the
# double add latency, and each 64-bit band kernel against the 32-bit one on the capacity shapes;
# the work-file reader against reading its bytes at the measured bandwidth of one core.  Every
# figure, floor or kernel, is the best of its repetitions, the one the shared machine disturbed
# least; repeat the report to see the spread.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
base=""
build=""
while [ $# -gt 0 ]; do
  case $1 in
    --vs) base=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "${build:-$here/../build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One processor and two for the kernels and the programs: the first of those this process may
# use, so that the report also runs inside a taskset or a container's share of the machine.
read -r one two < <(python3 -c '
import os
c = sorted(os.sched_getaffinity(0))
print(c[0], "%d,%d" % (c[0], c[1]) if len(c) > 1 else c[0])')

run() {  # run NAME CPUS BENCH FILTER [REPETITIONS, default 3]: the JSON in $scratch/NAME.json
  taskset -c "$2" "$build/bench/$3" --benchmark_filter="$4" --benchmark_repetitions="${5:-3}" \
    --benchmark_format=json > "$scratch/$1.json" 2> /dev/null
}
# The widths the band kernels run at here, widest first.
widths="256"
if grep -qw avx512f /proc/cpuinfo 2> /dev/null; then widths="512 256"; fi
# at BITS NAME CPUS BENCH FILTER [REPETITIONS]: run with the kernels BITS wide and the LAPACK
# yardstick on its kernels of that width; each call is a round of its own, NAME.BITS.ROUND.
round=0
at() {
  local bits=$1 name=$2 core=Haswell
  shift 2
  [ "$bits" = 512 ] && core=SkylakeX
  round=$((round + 1))
  FLOOR_VECTOR_BITS=$bits OPENBLAS_CORETYPE=$core run "$name.$bits.$round" "$@"
}
# The machine's figures are the best of five repetitions (the highest peaks and bandwidth, the
# lowest latency): a disturbed repetition would make every kernel look closer to its floor.
# They are measured before the kernels and again after them, since the rate the machine gives
# one core drifts over minutes on a shared host.
run machine "$one" bench_machine '.' 5
run step1 "$one" bench_platetrans 'CapacityStepParts'
run step2 "$two" bench_platetrans 'CapacityStepParts'
# The widths in turn, twice over: each figure is the best of both rounds.  One factorisation
# is a single timed run: the fastest of five is the one least disturbed.
for pass in 1 2; do
  for bits in $widths; do
    at "$bits" factor "$one" bench_band 'BM_(bandFactor|lapack_spbtrf)/(12505/215|25010/700)(/1)?/' 5
    at "$bits" modes1 "$one" bench_platemodes 'BM_StepSolution/1/1/'
    at "$bits" modes2 "$two" bench_platemodes 'BM_StepSolution/1/2/'
  done
done
run factor64 "$one" bench_band_r64 'BM_bandFactor/(12505/215|25010/700)/1/' 5
band_kernels='BM_bandSolve1/(12505|25010)/|BM_bandSolve20/(12505/215|25010/700)/1/|BM_bandProduct(20|1)/(12505/215|25010/700)/1/'
run kernels32 "$one" bench_band "$band_kernels"
run kernels64 "$one" bench_band_r64 "$band_kernels"
run records "$one" bench_records 'RecordsRead$|RecordsReadByLayout'
run pairs "$one" bench_panelpwl 'BM_MutualSum/49/(64|256|1024)/1/0|BM_PairTermArithmetic'
# The pair sums at 256 bits too, where the machine's widest is 512 (FLOOR_VECTOR_BITS narrows them).
[ "$widths" = "512 256" ] && FLOOR_VECTOR_BITS=256 run pairs256 "$one" bench_panelpwl 'BM_MutualSum/49/(64|256|1024)/1/0'
run synth "$one" bench_roomspl 'SynthesisLines/1/'
run synth2 "$two" bench_roomspl 'SynthesisLines/2/'
# The sound programs' kernels built over doubles, and the transform in both precisions.
run pairs64 "$one" bench_panelpwl_r64 'BM_MutualSum/49/(64|256|1024)/1/0|BM_PairTermArithmetic'
run synth64 "$one" bench_roomspl_r64 'SynthesisLines/1/'
run fft "$one" bench_spectral 'TransformLanes'
run fft64 "$one" bench_spectral_r64 'TransformLanes'
# The synthesis and the transform at 256 bits too, where the machine's widest is 512.
if [ "$widths" = "512 256" ]; then
  FLOOR_VECTOR_BITS=256 run synth256 "$one" bench_roomspl 'SynthesisLines/1/'
  FLOOR_VECTOR_BITS=256 run fft256 "$one" bench_spectral 'TransformLanes'
  FLOOR_VECTOR_BITS=256 run fft64-256 "$one" bench_spectral_r64 'TransformLanes'
fi
run machine-after "$one" bench_machine '.' 5

python3 - "$scratch" "$widths" "$one" "$two" <<'PY'
import glob, json, sys, os
d = sys.argv[1]
widths = [int(w) for w in sys.argv[2].split()]
cores_of = {"1 core": len(sys.argv[3].split(",")), "2 cores": len(sys.argv[4].split(","))}
def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
def best_of(*names):  # per benchmark, the repetition that got most from the machine
    runs = []
    for name in names:
        for path in glob.glob(os.path.join(d, name + ".json")) + glob.glob(os.path.join(d, name + ".*.json")):
            with open(path) as f:
                runs += [b for b in json.load(f)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    best = {}
    for b in runs:
        key = b.get("run_name", b["name"])
        better = (b["real_time"] < best[key]["real_time"]) if key in best else True
        if better:
            best[key] = b
    return best
bench = best_of  # the kernels too are judged by their least disturbed repetition
m = best_of("machine", "machine-after")
add_ns = ms(m["AddLatency"]) * 1e6 / m["AddLatency"]["adds"]
add_ns64 = ms(m["AddLatency64"]) * 1e6 / m["AddLatency64"]["adds"]
peak256 = m["MulAddPeak/256"]["flops"]
peak512 = m.get("MulAddPeak/512", {}).get("flops", 0.0)
peak256_64 = m["MulAddPeak64/256"]["flops"]
peak512_64 = m.get("MulAddPeak64/512", {}).get("flops", 0.0)
bandwidth = m["MemoryBandwidth/real_time"]["bytes"]
print("machine (one core): add latency %.3f ns, multiply and add peak %.1f GFLOP/s at 256 bits, %.1f at 512, "
      "read bandwidth %.1f GB/s" % (add_ns, peak256 / 1e9, peak512 / 1e9, bandwidth / 1e9))
print("  in doubles: add latency %.3f ns, multiply and add peak %.1f GFLOP/s at 256 bits, %.1f at 512"
      % (add_ns64, peak256_64 / 1e9, peak512_64 / 1e9))
print()
print("%-54s %12s %26s %8s" % ("kernel", "time", "floor or peak", "ratio"))
def row(name, t, floor, ratio):
    print("%-54s %12s %26s %8s" % (name, t, floor, ratio))
for cores, key in (("1 core", "step1"), ("2 cores", "step2")):
    s = bench(key)
    for part, label in (("1", "solution"), ("2", "whole step")):
        b = s["BM_CapacityStepParts/%s/real_time" % part]
        floor = b["floor_ms"] * add_ns / b["add_ns"]  # the back chain at this run's latency
        row("platetrans capacity %s, %s" % (label, cores), "%.2f ms" % ms(b), "back chain %.2f ms" % floor,
            "%.2f x" % (ms(b) / floor))
        stream = floor + b["forward_bytes"] / bandwidth * 1e3
        row("", "", "+ forward's U %.2f ms" % stream, "%.2f x" % (ms(b) / stream))
    b = s["BM_CapacityStepParts/0/real_time"]
    row("platetrans capacity products, %s" % cores, "%.3f ms" % ms(b), "-", "-")
# platemodes' step solution of 16 vectors (the solution with its two products trailing it) at
# each width against its floors: the back chain, and its multiply-adds at the peak of the
# width on the cores it runs on; the last ratio is against the larger of the two.
peaks = {512: peak512, 256: peak256}
for bits in widths:
    for cores, key in (("1 core", "modes1"), ("2 cores", "modes2")):
        for name, b in bench("%s.%d" % (key, bits)).items():
            chain = b["back_terms"] * add_ns * 1e-6
            arithmetic = 2.0 * b["multiply_adds"] / (cores_of[cores] * peaks[bits]) * 1e3
            floor = max(chain, arithmetic)
            row("platemodes step solution, 16 vectors, %s, %d bits" % (cores, bits), "%.2f ms" % ms(b),
                "back chain %.2f ms" % chain, "%.2f x" % (ms(b) / chain))
            row("", "", "multiply-adds %.2f ms (%d)" % (arithmetic, bits), "%.2f x" % (ms(b) / arithmetic))
            row("", "", "floor %.2f ms" % floor, "%.2f x" % (ms(b) / floor))
# The factor at each width against the multiply-and-add peak of that width, and against
# LAPACK's spbtrf on its kernels of the same width; the 64-bit factor at the widest.
def factor_rows(b, n, nb, label, peak, bits):
    flops = float(n) * nb * nb  # n·nb²/2 multiply-adds of two operations
    rate = flops / (ms(b) * 1e-3)
    row(label, "%.1f ms" % ms(b), "%.1f GFLOP/s (%d)" % (peak / 1e9, bits), "%.0f %%" % (100 * rate / peak))
    row("", "%.1f GFLOP/s" % (rate / 1e9), "", "")
for bits in widths:
    f = bench("factor.%d" % bits)
    for n, nb in ((12505, 215), (25010, 700)):
        b = f["BM_bandFactor/%d/%d/1/iterations:1/real_time" % (n, nb)]
        factor_rows(b, n, nb, "bandFactor n %d band %d, 1 core, %d bits" % (n, nb, bits), peaks[bits], bits)
        lapack = f.get("BM_lapack_spbtrf/%d/%d/iterations:1" % (n, nb))
        if lapack:
            row("", "", "spbtrf %.1f ms (%d)" % (ms(lapack), bits), "%.2f x" % (ms(b) / ms(lapack)))
widest = widths[0]
peak64 = peak512_64 if widest == 512 else peak256_64
for name, b in sorted(bench("factor64").items()):
    parts = name.split("/")
    factor_rows(b, int(parts[1]), int(parts[2]), "bandFactor n %s band %s, 1 core, 64 bits, %d" % (parts[1], parts[2], widest),
                peak64, widest)
# The one-vector solution of the 64-bit build against its back step's chain of dependent
# additions (the dense test band: every row to the band's end) at the double add latency.
k64 = bench("kernels64")
for n, nb in ((12505, 215), (25010, 700)):
    b = k64["BM_bandSolve1/%d/%d" % (n, nb)]
    terms = sum(min(nb - 1, n - i) for i in range(1, n + 1))
    floor = terms * add_ns64 * 1e-6
    row("bandSolve n %d band %d, 1 vector, 64 bits, %d bits" % (n, nb, widest), "%.2f ms" % ms(b),
        "back chain %.2f ms" % floor,
        "%.2f x" % (ms(b) / floor))
# Each band kernel in 64 bits against the same kernel in 32 bits, 1 core, the capacity shapes.
print()
print("%-54s %12s %26s %8s" % ("band kernel at %d bits, 64 bits against 32" % widest, "64 bits", "32 bits", "ratio"))
factor32 = {k: v for k, v in bench("factor.%d" % widest).items() if k.startswith("BM_bandFactor")}
times32, times64 = dict(factor32, **bench("kernels32")), dict(bench("factor64"), **k64)
for name in sorted(times32):
    if name in times64:
        label = name.replace("BM_", "").replace("/iterations:1", "").replace("/real_time", "")
        row(label, "%.2f ms" % ms(times64[name]), "%.2f ms" % ms(times32[name]),
            "%.2f x" % (ms(times64[name]) / ms(times32[name])))
print()
r = bench("records")
for name, label in (("RecordsRead", "accwork0 reader, per value"), ("RecordsReadByLayout", "layout read (2501E10.3), per value")):
    b = r[name]
    ns = 1e9 / b["items_per_second"]
    floor = 10.0 / bandwidth * 1e9
    row(label, "%.1f ns" % ns, "10 bytes %.2f ns" % floor, "%.1f x" % (ns / floor))
# The sound programs' kernels run at 512 bits where the machine has them (else at 256): each is
# judged against the multiply-and-add peak of that width for its real, the floats' or the
# doubles' (a 512-bit register holds 16 or 8 lanes), and the 64-bit build against the 32-bit.
sound_peaks = {32: (512, peak512) if peak512 else (256, peak256)}
peak64_512 = m.get("MulAddPeak64/512", {}).get("flops", 0.0)
sound_peaks[64] = (512, peak64_512) if peak64_512 else (256, m["MulAddPeak64/256"]["flops"])
against32 = []  # (kernel, 64-bit time, 32-bit time), ms
# Per pair and line: 12 multiplications (4 for V·conj(W), 2 for the phase, 6 for the factors),
# 3 additions, 1 division and 2 additions to the two sums: 18 operations, the division counted
# as one although one takes the time of about five multiplications.  Judged against the peak and
# against the same 18 operations without their loads.
for bits, key in ((32, "pairs"), (64, "pairs64")):
    p = bench(key)
    width, peak = sound_peaks[bits]
    term = p.get("BM_PairTermArithmetic")
    floor = 18.0 * term["pair_terms_per_s"] if term and "pair_terms_per_s" in term else 0.0
    for lines in (64, 256, 1024):
        b = p["BM_MutualSum/49/%d/1/0/real_time" % lines]
        flops = 18.0 * b["pair_terms_per_s"]
        row("panelpwl pair sums, %d lines, %s" % (lines, "64 bits" if bits == 64 else "1 core"), "%.1f ms" % ms(b),
            "%.1f GFLOP/s (%d)" % (peak / 1e9, width), "%.0f %%" % (100 * flops / peak))
        if floor:
            row("", "%.1f GFLOP/s" % (flops / 1e9), "%.1f GFLOP/s (term ops)" % (floor / 1e9), "%.0f %%" % (100 * flops / floor))
        if bits == 64:
            against32.append(("panelpwl pair sums, %d lines" % lines, ms(b), ms(bench("pairs")["BM_MutualSum/49/%d/1/0/real_time" % lines])))
# The same 32-bit pair sums at 256 bits on a machine whose widest is 512, against the 256-bit peak.
if peak512 and glob.glob(os.path.join(d, "pairs256.json")):
    p = bench("pairs256")
    for lines in (64, 256, 1024):
        b = p["BM_MutualSum/49/%d/1/0/real_time" % lines]
        flops = 18.0 * b["pair_terms_per_s"]
        row("panelpwl pair sums, %d lines, 1 core, 256 bits" % lines, "%.1f ms" % ms(b),
            "%.1f GFLOP/s (256)" % (peak256 / 1e9), "%.0f %%" % (100 * flops / peak256))
# Per element, mode and line 30 + 8·NP counted operations (bench_roomspl.cpp); the factor
# calls do not depend on the lines, so the difference of the runs of 1,024 lines and of 16
# is the arithmetic of 1,008 lines.  Each figure is the fastest of five repetitions, the one
# the shared machine disturbed least.
# On a machine whose widest is 512, the 32-bit synthesis at 256 bits too, against the 256-bit peak.
synth_runs = [(32, "synth") + sound_peaks[32], (64, "synth64") + sound_peaks[64]]
if peak512 and glob.glob(os.path.join(d, "synth256.json")):
    synth_runs.append((32, "synth256", 256, peak256))
for bits, key, width, peak in synth_runs:
    one, whole = (bench(key)["SynthesisLines/1/%d/repeats:5/real_time" % n] for n in (16, 1024))
    arith = (ms(whole) - ms(one)) * 1024.0 / 1008.0
    ops = whole["ops_per_run"]
    lanes = width // bits
    row("roomspl synthesis, 1 core (%d lanes%s%s)" % (lanes, ", 64 bits" if bits == 64 else "",
                                                      ", 256 bits" if key == "synth256" else ""),
        "%.1f ms" % ms(whole), "%.1f GFLOP/s (%d)" % (peak / 1e9, width), "%.0f %%" % (100 * ops / (ms(whole) * 1e-3) / peak))
    row("  its arithmetic (less %.1f ms of factor calls)" % (ms(whole) - arith), "%.1f ms" % arith, "",
        "%.0f %%" % (100 * ops / (arith * 1e-3) / peak))
    if key == "synth":
        two = bench("synth2")["SynthesisLines/2/1024/repeats:5/real_time"]
        row("roomspl synthesis, 2 cores, per core", "%.1f ms" % ms(two), "%.1f GFLOP/s (%d)" % (2 * peak / 1e9, width),
            "%.0f %%" % (100 * ops / (ms(two) * 1e-3) / (2 * peak)))
        synth32 = ms(whole)
    elif key == "synth64":
        against32.append(("roomspl synthesis, 1,024 lines", ms(whole), synth32))
# The transform of 16 series of 2,048 samples side by side (one group of the element spectra):
# 5·N·log2 N + 2·N counted operations per series (bench_spectral.cpp).
# On a machine whose widest is 512, at 256 bits too, against the 256-bit peak of its real.
fft_runs = [(32, "fft") + sound_peaks[32], (64, "fft64") + sound_peaks[64]]
if peak512 and glob.glob(os.path.join(d, "fft256.json")):
    fft_runs += [(32, "fft256", 256, peak256), (64, "fft64-256", 256, peak256_64)]
for bits, key, width, peak in fft_runs:
    b = bench(key)["TransformLanes/repeats:5/real_time"]
    rate = b["ops_per_run"] / (ms(b) * 1e-3)
    row("transform 16 x 2,048, 1 core%s%s" % (", 64 bits" if bits == 64 else "", ", 256 bits" if width == 256 and peak512 else ""),
        "%.3f ms" % ms(b), "%.1f GFLOP/s (%d)" % (peak / 1e9, width), "%.0f %%" % (100 * rate / peak))
    if key == "fft64":
        against32.append(("transform 16 x 2,048", ms(b), ms(bench("fft")["TransformLanes/repeats:5/real_time"])))
print()
print("%-44s %12s %24s %8s" % ("sound kernel, 1 core, 64 bits against 32", "64 bits", "32 bits", "ratio"))
for name, t64, t32 in against32:
    row(name, "%.2f ms" % t64, "%.2f ms" % t32, "%.2f x" % (t64 / t32))
PY

if [ -n "$base" ]; then
  echo
  for cpus in "$one" "$two"; do
    echo "whole programs on the capacity decks, processors $cpus, base $base:"
    "$here/run-capacity.sh" --cpus "$cpus" --vs "$base" "$build/bin" | sed 's/^/  /'
  done
fi
