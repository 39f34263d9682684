#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each from its seed corpus for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target...]
# New inputs go to build/fuzz/corpus/<target>, findings to
# build/fuzz/findings/<target>; the run fails on the first finding.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v clang++ >/dev/null || missing+=(clang)
[ -n "$(find /usr/lib -name 'libclang_rt.fuzzer*.a' 2>/dev/null | head -1)" ] || missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  $SUDO apt-get install -y "${missing[@]}"
fi
bash scripts/setup.sh

seconds=${1:-30}
shift || true
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(world_load_empty world_load_populated brush_record relations material_block stream_blocks
           brush_list_import)
fi
for target in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $target for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/bin/fuzz_$target" "$corpus" "tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"build/fuzz/$target.log" 2>&1 || {
      echo "fuzz: $target found a fault, see build/fuzz/$target.log and $findings"; tail -40 "build/fuzz/$target.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|cov: ' "build/fuzz/$target.log" | tail -3
done
