#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says (the
# CI's check); with --fix, formats them in place instead. clang-format 14: other
# versions format some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format-14 >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  $SUDO apt-get install -y clang-format-14
fi
mode=(--dry-run --Werror)
[ "${1:-}" != --fix ] || mode=(-i)
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --style=file "${mode[@]}"
