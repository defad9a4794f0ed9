# The AArch64 cross build's configuration, one definition for every script
# that makes it (sourced, not run):
#   aarch64_configure BUILD_DIR SOURCE_DIR [EXTRA_CMAKE_ARGS...]
aarch64_configure() {
  local build_dir="$1" source_dir="$2"
  shift 2
  cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMV_ENABLE_OPENCV=OFF -DMV_ENABLE_TOOLS=OFF -DMV_ENABLE_BENCH=OFF \
    -DMV_WARNINGS_ARE_ERRORS=ON \
    "$@"
}
