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
JOBS="${MV_JOBS:-$(nproc)}"

. "$ROOT/scripts/aarch64_configure.sh"
# Line tables only, compressed (-g1 -gz), as the suite's other builds.
aarch64_configure "$BUILD_DIR" "$SOURCE_DIR" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -gz -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -gz -DNDEBUG"
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j "$JOBS"
