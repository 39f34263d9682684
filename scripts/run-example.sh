#!/usr/bin/env bash
# Builds vrk and runs it on its default configuration with the bundled example
# console session on standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target vrk
cd examples
../build/default/bin/vrk < session.txt
