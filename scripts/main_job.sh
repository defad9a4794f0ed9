#!/usr/bin/env bash
# The main job: a real frame pair through the library. Installs what it needs
# (Debian) when it is missing, builds a Release build into build/main and runs
# motionvector_cli on the bundled vtest pair, writing out/vtest_flow.flo (the
# flow, Middlebury format) and out/vtest_flow.png (its colour picture).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build/main"

"$ROOT/scripts/install_deps.sh" main

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMV_ENABLE_TESTS=OFF -DMV_ENABLE_TOOLS=ON \
  -DMV_DUMP_ROOT="$ROOT/out/dumproot" >/dev/null
# Everything, not only the tool: `cmake --install build/main` then has every
# file of the package to install.
cmake --build "$BUILD" -j "${MV_JOBS:-$(nproc)}"

TOOL="$BUILD/tools/motionvector_cli"
if [ ! -x "$TOOL" ]; then
  echo "main_job: $TOOL was not built (is OpenCV installed?)" >&2
  exit 1
fi

cd "$ROOT"
"$TOOL" --log-level error -o out/vtest_flow
echo "flow:    $ROOT/out/vtest_flow.flo"
echo "picture: $ROOT/out/vtest_flow.png"
