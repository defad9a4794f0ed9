#!/usr/bin/env bash
# Cross-builds the project for AArch64 and runs its test suite under qemu-user.
#   build_aarch64.sh BUILD_DIR [SOURCE_DIR]
# SOURCE_DIR defaults to this repository. Needs the Debian packages
# g++-aarch64-linux-gnu and qemu-user. Exits non-zero on any failure.
set -euo pipefail

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SOURCE_DIR]" >&2
  exit 2
fi
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$1"
SOURCE_DIR="${2:-$ROOT}"
JOBS="$(nproc)"

cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMV_ENABLE_OPENCV=OFF -DMV_ENABLE_TOOLS=OFF -DMV_ENABLE_BENCH=OFF \
  -DMV_WARNINGS_ARE_ERRORS=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j "$JOBS"
