#!/usr/bin/env bash
# Builds everything and runs every test twice: under the sanitizers (preset
# asan) and in a plain optimised build (preset plain). Preset names given as
# arguments run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
[ $# -gt 0 ] || set -- asan plain
for preset in "$@"; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset"
done
