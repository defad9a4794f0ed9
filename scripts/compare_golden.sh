#!/usr/bin/env bash
# Runs the refinement golden writer of the host build natively and of the
# AArch64 build under qemu-user, and fails unless every output file is
# byte-identical.
set -euo pipefail
host_build="$1"; arm_build="$2"; out="$3"

writer=tests/refine/refine_golden_writer
rm -rf "$out"; mkdir -p "$out/x86_64" "$out/aarch64"
"$host_build/$writer" "$out/x86_64"
qemu-aarch64 -L /usr/aarch64-linux-gnu "$arm_build/$writer" "$out/aarch64"

count=0
for f in "$out/x86_64"/*; do
  name="$(basename "$f")"
  if ! cmp "$f" "$out/aarch64/$name"; then
    echo "FAIL: $name differs between x86_64 and AArch64"
    exit 1
  fi
  count=$((count + 1))
done
if [ "$count" -eq 0 ] || [ "$(ls "$out/aarch64" | wc -l)" -ne "$count" ]; then
  echo "FAIL: the two builds wrote different sets of outputs"
  exit 1
fi
echo "$count refinement outputs identical on x86_64 and AArch64"
