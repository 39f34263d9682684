#!/usr/bin/env bash
# Builds vrk and runs it on its default configuration, at the most detailed
# log level, with the bundled example console session on standard input: it
# imports the three rooms of examples/rooms.txt as Qmx brushes (the cell
# service logs their cells and portals, the import one line for all), asks
# for a face texture (refused: only solid brushes have face texture
# settings), undoes the import (one undo step: all three rooms go, with their
# cells) and redoes it, dumps the brush relations and quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target vrk
cd examples
../build/default/bin/vrk log_level=0 < session.txt
