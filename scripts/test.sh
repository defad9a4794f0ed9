#!/usr/bin/env bash
# The whole test suite: installs what it needs (Debian), then builds and runs
#   1. the host build (x86_64), warnings as errors, with benchmarks built;
#   1b. the same suite without the AVX2 kernels (SSE2 only);
#   1c. the library and its tests built with clang, whose branches of the
#       kernels' target regions (avx2_region.h, avx512_region.h) GCC skips;
#   2. the same suite under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the concurrency tests under ThreadSanitizer;
#   4. the AArch64 cross build, its suite under qemu-user;
#   5. the refinement golden outputs of both builds, compared byte for byte.
# Any failure stops the run with a non-zero exit.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${MV_BUILD_ROOT:-$ROOT/build}"
JOBS="${MV_JOBS:-$(nproc)}"

"$ROOT/scripts/install_deps.sh" test

step() { printf '\n==== %s ====\n' "$*"; }

# Every build of the suite keeps line tables only (-g1), compressed (-gz):
# enough for a failing test's or a sanitizer's file and line, at a fraction
# of the disk of full debug information, which does not change the code.
LINE_TABLES=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -gz -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -gz -DNDEBUG")
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_WARNINGS_ARE_ERRORS=ON "${LINE_TABLES[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

step "host build and tests"
configure_and_build "$BUILD/host" -DMV_ENABLE_BENCH=ON
ctest --test-dir "$BUILD/host" --output-on-failure -j "$JOBS"

step "x86_64 without the AVX2 kernels (SSE2 only)"
configure_and_build "$BUILD/sse2" -DMV_ENABLE_AVX2=OFF -DMV_ENABLE_BENCH=OFF -DMV_ENABLE_TOOLS=OFF
ctest --test-dir "$BUILD/sse2" --output-on-failure -j "$JOBS"

# Every test but the tool's, which the kernels' regions do not reach.
step "clang build and tests"
configure_and_build "$BUILD/clang" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMV_ENABLE_TOOLS=OFF -DMV_ENABLE_BENCH=OFF
ctest --test-dir "$BUILD/clang" --output-on-failure -j "$JOBS"

step "AddressSanitizer + UndefinedBehaviorSanitizer"
configure_and_build "$BUILD/asan" -DMV_SANITIZE=address,undefined -DMV_ENABLE_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$BUILD/asan" --output-on-failure -j "$JOBS"

step "ThreadSanitizer (concurrency tests)"
configure_and_build "$BUILD/tsan" -DMV_SANITIZE=thread -DMV_ENABLE_BENCH=OFF -DMV_ENABLE_TOOLS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$BUILD/tsan" --output-on-failure -j "$JOBS" -L concurrency

step "AArch64 cross build under qemu-user"
"$ROOT/scripts/build_aarch64.sh" "$BUILD/aarch64"

step "refinement outputs: x86_64 against AArch64"
"$ROOT/scripts/compare_golden.sh" "$BUILD/host" "$BUILD/aarch64" "$BUILD/golden"

step "all checks passed"
