#!/usr/bin/env bash
# Installs the Debian packages a job needs, only those that are missing.
#   install_deps.sh main   the library and the host tool
#   install_deps.sh test   everything the test suite needs, cross build included
set -euo pipefail

packages=(cmake make g++ binutils pkg-config libopencv-dev)
if [ "${1:-main}" = test ]; then
  packages+=(libgtest-dev libgmock-dev googletest libbenchmark-dev g++-aarch64-linux-gnu qemu-user
    generate-ninja ninja-build python3-numpy clang)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
