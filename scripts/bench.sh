#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs the refinement's on one core, with
# interleaved repetitions and their medians: Process on every kernel target,
# pass by pass, each group of fused passes (also after OpenCV's refinement,
# on the caches it leaves), OpenCV's refinement and the ratio
# of the two timed alternately on every kernel target. OpenCV runs with its
# heap kept (the benchmark sets mallopt and prints it as the "heap" line), so
# both sides are timed on compute alone. Last, OpenCV's median over each
# target's median of Process, from the same run.
#   bench.sh [BUILD_DIR [CORE [extra benchmark flags...]]]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build/bench}"
CORE="${2:-2}"
shift $(( $# > 2 ? 2 : $# ))

"$ROOT/scripts/install_deps.sh" test
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMV_ENABLE_BENCH=ON -DMV_ENABLE_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${MV_JOBS:-$(nproc)}" --target mv_refine_bench mv_frame_bench
OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
taskset -c "$CORE" "$BUILD/bench/mv_refine_bench" \
  --benchmark_filter='BM_Process$|BM_ProcessOn|BM_FusedStages|BM_OpenCv' \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@" | tee "$OUT"
# Medians in milliseconds: "name_median  <time> ms ...".
awk '
  $1 == "BM_OpenCvVariationalRefinement_median" { opencv = $2 }
  $1 ~ /^BM_ProcessOn\/.*_median$/ { n = split($1, part, ":"); target[substr(part[n], 1, 1)] = $2 }
  END {
    if (opencv == "") { exit }
    split("sse2/neon pairs|avx2|avx512|pass by pass", names, "|")
    printf "\nOpenCV / Process, medians of this run (OpenCV %.2f ms; its heap: the heap line above):\n", opencv
    for (i = 0; i < 4; ++i) {
      if (target[i] != "") { printf "  %-14s %6.2f ms  %5.2fx\n", names[i + 1], target[i], opencv / target[i] }
    }
  }' "$OUT"
