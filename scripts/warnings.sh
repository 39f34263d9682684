#!/usr/bin/env bash
# Builds everything (libraries, vrk, tests, benchmarks) with g++ and with clang,
# warnings as errors: the code stays warning-free under both compilers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if ! command -v clang++ >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  $SUDO apt-get install -y clang
fi
for preset in ci-gcc ci-clang; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
done
