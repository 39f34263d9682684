#!/usr/bin/env bash
# Installs the CI's g++ build into a temporary prefix, checks that every
# installed header compiles on its own, then configures, builds and runs the
# consumer project under tests/consumer against that prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --preset ci-gcc
cmake --build --preset ci-gcc -j "$(nproc)" --target vrk
cmake --install build/ci-gcc --prefix "$prefix"

# Each installed header includes what it needs, and nothing outside the prefix.
find "$prefix/include" -name '*.h' -printf '%P\n' | sort |
  xargs -P "$(nproc)" -I{} sh -c \
    'echo "#include \"{}\"" | ${CXX:-c++} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I"$1" -x c++ -' \
    _ "$prefix/include"

cmake -S tests/consumer -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/build"
"$work/build/cobrist_consumer"
