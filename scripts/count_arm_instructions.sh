#!/usr/bin/env bash
# Counts the AArch64 instructions one MvRefine::Process call executes, under
# qemu-user with the counting plugin of bench/arm_count: a proxy for the
# device's cost, since qemu's timings mean nothing.
#   count_arm_instructions.sh BUILD_DIR [SOURCE_DIR]
# Cross-builds the driver process_runs of SOURCE_DIR (default: this
# repository) into BUILD_DIR, compiles the plugin with the host gcc and runs
# the driver with N=1 and N=3, each with and without the calls to Process.
# Prints the raw counts, (count(3) - count(1)) / 2 (one scene load and one
# Process) and that less the load's share (one Process). Needs the Debian
# packages g++-aarch64-linux-gnu, qemu-user, gcc and cmake.
set -euo pipefail

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SOURCE_DIR]" >&2
  exit 2
fi
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$1"
SOURCE_DIR="${2:-$ROOT}"
JOBS="${MV_JOBS:-$(nproc)}"

for tool in cmake gcc aarch64-linux-gnu-g++ qemu-aarch64; do
  if ! command -v "$tool" >/dev/null; then
    echo "error: $tool not found (packages: cmake gcc g++-aarch64-linux-gnu qemu-user)" >&2
    exit 1
  fi
done
if [ ! -f "$SOURCE_DIR/bench/arm_count/CMakeLists.txt" ] \
   || ! grep -q MV_ENABLE_ARM_COUNT "$SOURCE_DIR/CMakeLists.txt"; then
  echo "error: $SOURCE_DIR has no bench/arm_count driver or no MV_ENABLE_ARM_COUNT option" >&2
  exit 1
fi

# The cross build of build_aarch64.sh, plus the driver.
. "$ROOT/scripts/aarch64_configure.sh"
aarch64_configure "$BUILD_DIR" "$SOURCE_DIR" -DMV_ENABLE_ARM_COUNT=ON >/dev/null
cmake --build "$BUILD_DIR" --target process_runs -j "$JOBS" >/dev/null
DRIVER="$BUILD_DIR/bench/arm_count/process_runs"
if [ ! -x "$DRIVER" ]; then
  echo "error: process_runs was not built in $BUILD_DIR/bench/arm_count" >&2
  exit 1
fi

WORK="$BUILD_DIR/arm_count"
mkdir -p "$WORK"
PLUGIN="$WORK/libinsn_count.so"
gcc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$PLUGIN" "$ROOT/bench/arm_count/insn_count_plugin.c"

# Instructions of one run of the driver. -d plugin lets the plugin's line
# through to the log file, which holds nothing else.
count() {
  local name="$1"
  shift
  local log="$WORK/$name.log"
  rm -f "$log"
  if ! qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin "$PLUGIN" -d plugin -D "$log" \
       "$DRIVER" "$@" >"$WORK/$name.out" 2>&1; then
    echo "error: process_runs $* failed under qemu; see $WORK/$name.out" >&2
    exit 1
  fi
  local line
  line="$(grep -E '^insns: [0-9]+$' "$log" || true)"
  if [ -z "$line" ]; then
    echo "error: no instruction count from the plugin in $log" >&2
    exit 1
  fi
  echo "${line#insns: }"
}

# Halves a difference, exactly.
half() {
  if [ $(($1 % 2)) -eq 0 ]; then echo $(($1 / 2)); else echo "$(($1 / 2)).5"; fi
}

run1="$(count run1 1)"
run3="$(count run3 3)"
load1="$(count load1 1 --load-only)"
load3="$(count load3 3 --load-only)"

echo "source:                         $SOURCE_DIR ($(git -C "$SOURCE_DIR" rev-parse --short HEAD 2>/dev/null || echo 'no git'))"
echo "count(1), count(3):             $run1 $run3"
echo "load-only count(1), count(3):   $load1 $load3"
echo "one load + Process:             $(half $((run3 - run1)))"
echo "one load:                       $(half $((load3 - load1)))"
echo "one Process:                    $(half $(((run3 - run1) - (load3 - load1))))"
