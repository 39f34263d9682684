#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test the project.
set -euo pipefail

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
[ -n "$(find /usr/lib /usr/share -name GTestConfig.cmake 2>/dev/null | head -1)" ] || missing+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
[ -n "$(find /usr/lib /usr/share -name benchmarkConfig.cmake 2>/dev/null | head -1)" ] || missing+=(libbenchmark-dev)

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  $SUDO apt-get install -y "${missing[@]}"
fi
