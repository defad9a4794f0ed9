#!/usr/bin/env bash
# Counts the AArch64 instructions of one whole FOV frame through the exported
# functions, under qemu-user with the counting plugin of bench/arm_count: a
# proxy for the device's cost, since qemu's timings mean nothing.
#   count_arm_frame.sh BUILD_DIR [SOURCE_DIR]
# Cross-builds libmotionvector.so and the driver api_frames of SOURCE_DIR
# (default: this repository) into BUILD_DIR with the device's flags
# (BUILD.gn) at the optimisation level MV_ARM_OPT (default -O2), makes the
# input on the host (the bundled vtest pair and its DIS flow, replayed as the
# network's), and runs the driver with N=1 and N=3 frames in flowMode 0
# (refined) and 1 (the network's flow copied out). Prints, per class of
# instruction and per pixel of the 768 x 576 frame:
#   mode 0 frame, mode 1 frame    (count(3) - count(1)) / 2 of each mode
#   refinement                    mode 0 frame - mode 1 frame
# and the refinement's instructions by function of libmotionvector.so (the
# MV_ARM_FUNCTIONS most executed, default 25; inlined code counts in the
# function it was inlined into). Needs the Debian packages
# g++-aarch64-linux-gnu, qemu-user, gcc, g++, cmake, pkg-config and
# libopencv-dev, and the frames in SOURCE_DIR/data/vtest.
set -euo pipefail

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SOURCE_DIR]" >&2
  exit 2
fi
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$1"
SOURCE_DIR="$(cd "${2:-$ROOT}" && pwd)"
JOBS="${MV_JOBS:-$(nproc)}"
OPT="${MV_ARM_OPT:--O2}"
FUNCTIONS="${MV_ARM_FUNCTIONS:-25}"

for tool in cmake gcc g++ pkg-config aarch64-linux-gnu-g++ aarch64-linux-gnu-nm qemu-aarch64; do
  if ! command -v "$tool" >/dev/null; then
    echo "error: $tool not found (packages: cmake gcc g++ pkg-config g++-aarch64-linux-gnu qemu-user)" >&2
    exit 1
  fi
done
if ! pkg-config --exists opencv4; then
  echo "error: OpenCV not found by pkg-config (package libopencv-dev)" >&2
  exit 1
fi
if [ ! -f "$SOURCE_DIR/bench/arm_count/api_frames.cpp" ]; then
  echo "error: $SOURCE_DIR has no bench/arm_count/api_frames.cpp" >&2
  exit 1
fi

# The cross build of build_aarch64.sh with the flags of BUILD.gn, which gives
# the library no optimisation level of its own: the device's toolchain does.
. "$ROOT/scripts/aarch64_configure.sh"
aarch64_configure "$BUILD_DIR" "$SOURCE_DIR" -DMV_ENABLE_ARM_COUNT=ON -DMV_ENABLE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$OPT -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$OPT -DNDEBUG" \
  >/dev/null
cmake --build "$BUILD_DIR" --target api_frames -j "$JOBS" >/dev/null
DRIVER="$BUILD_DIR/bench/arm_count/api_frames"
LIBRARY="$(find "$BUILD_DIR/algo" -maxdepth 1 -name libmotionvector.so | head -n 1)"
if [ ! -x "$DRIVER" ] || [ -z "$LIBRARY" ]; then
  echo "error: api_frames or libmotionvector.so was not built in $BUILD_DIR" >&2
  exit 1
fi

WORK="$BUILD_DIR/arm_frame"
mkdir -p "$WORK"
PLUGIN="$WORK/libinsn_count.so"
gcc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$PLUGIN" "$ROOT/bench/arm_count/insn_count_plugin.c"
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$WORK/make_fov_scene" "$ROOT/bench/arm_count/make_fov_scene.cpp" \
  $(pkg-config --cflags --libs opencv4)
"$WORK/make_fov_scene" "$SOURCE_DIR/data/vtest" "$WORK"

# One run of the driver: its log (the plugin's totals), its blocks and its
# output (the modules' load addresses).
run() {
  local name="$1" mode="$2" frames="$3"
  rm -f "$WORK/$name.log" "$WORK/$name.tbs"
  if ! qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin "$PLUGIN,tbs=$WORK/$name.tbs" -d plugin -D "$WORK/$name.log" \
       "$DRIVER" "$WORK/hostroot" "$WORK/frames.rgb" "$mode" "$frames" >"$WORK/$name.out" 2>&1; then
    echo "error: api_frames $mode $frames failed under qemu; see $WORK/$name.out" >&2
    exit 1
  fi
  if ! grep -qE '^insns: [0-9]+$' "$WORK/$name.log"; then
    echo "error: no instruction count from the plugin in $WORK/$name.log" >&2
    exit 1
  fi
}
run m0n1 0 1
run m0n3 0 3
run m1n1 1 1
run m1n3 1 3

CLASSES="vector-fp scalar-fp vector-int vector-ldst moves scalar-ldst scalar-int branches other"
PIXELS=442368

echo "source: $SOURCE_DIR ($(git -C "$SOURCE_DIR" rev-parse --short HEAD 2>/dev/null || echo 'no git')), $OPT"
echo "instructions of one 768 x 576 FOV frame through the API; per frame = (count(3) - count(1)) / 2"
awk -v classes="$CLASSES" -v pixels="$PIXELS" '
  FNR == 1 { run = FILENAME; sub(/.*\//, "", run); sub(/\.log$/, "", run) }
  /^insns: / { value[run, "total"] = $2 }
  /^class: / { value[run, $2] = $3 }
  function frame(mode, key) { return (value["m" mode "n3", key] - value["m" mode "n1", key]) / 2 }
  END {
    n = split(classes " total", names, " ")
    printf "%-12s %14s %14s %14s %10s\n", "class", "mode 0 frame", "mode 1 frame", "refinement", "per pixel"
    for (i = 1; i <= n; i++) {
      k = names[i]; m0 = frame(0, k); m1 = frame(1, k)
      printf "%-12s %14.1f %14.1f %14.1f %10.2f\n", k, m0, m1, m0 - m1, (m0 - m1) / pixels
    }
  }' "$WORK/m0n1.log" "$WORK/m0n3.log" "$WORK/m1n1.log" "$WORK/m1n3.log"

# The refinement by function: every block charged to the symbol of its
# address in libmotionvector.so, the blocks of other modules to those modules.
aarch64-linux-gnu-nm --defined-only -C -n "$LIBRARY" | awk '$2 ~ /^[tTwW]$/' >"$WORK/symbols.txt"
echo
echo "refinement by function of libmotionvector.so, instructions per pixel (the $FUNCTIONS most executed)"
printf '%8s' total
for class in $CLASSES; do printf ' %8.8s' "$class"; done
printf '  function\n'
awk -v pixels="$PIXELS" '
  function hex(text,   i, n) {
    n = 0
    for (i = 1; i <= length(text); i++) n = n * 16 + index("0123456789abcdef", substr(tolower(text), i, 1)) - 1
    return n
  }
  FILENAME ~ /symbols\.txt$/ {
    address[++symbols] = hex($1); name = $0; sub(/^[0-9a-f]+ [tTwW] /, "", name); label[symbols] = name
    next
  }
  FILENAME ~ /\.out$/ {
    if ($1 == "module:" && $2 ~ /libmotionvector\.so$/) { base = hex($3) }
    next
  }
  FNR == 1 {
    run = FILENAME; sub(/.*\//, "", run); sub(/\.tbs$/, "", run)
    weight = (run == "m0n3" || run == "m1n1") ? 0.5 : -0.5
  }
  function symbol_of(vaddr,   lo, hi, mid, offset) {
    offset = vaddr - base
    if (base == 0 || offset < address[1] || offset > address[symbols] + 65536) { return "(other modules)" }
    lo = 1; hi = symbols
    while (lo < hi) { mid = int((lo + hi + 1) / 2); if (address[mid] <= offset) lo = mid; else hi = mid - 1 }
    return label[lo]
  }
  $1 == "tb:" {
    s = symbol_of(hex($2))
    for (c = 1; c <= 9; c++) { insns = weight * $3 * $(c + 3); per[s, c] += insns; total[s] += insns }
    seen[s] = 1
  }
  END {
    for (s in seen) {
      printf "%8.2f", total[s] / pixels
      for (c = 1; c <= 9; c++) printf " %8.2f", per[s, c] / pixels
      name = s; if (length(name) > 90) name = substr(name, 1, 87) "..."
      printf "  %s\n", name
    }
  }' "$WORK/symbols.txt" "$WORK/m0n1.out" "$WORK/m0n1.tbs" "$WORK/m0n3.tbs" "$WORK/m1n1.tbs" "$WORK/m1n3.tbs" \
  | sort -g -r | head -n "$FUNCTIONS"
