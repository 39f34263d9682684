#!/usr/bin/env bash
# Compares the geometry benchmarks (cobrist_geom_bench, or the program that
# $BENCH names) of a commit with those of the working tree, side by side in
# one run:
#
#   [BENCH=cobrist_persist_bench] bash bench/compare.sh COMMIT [ROUNDS] [benchmark flags...]
#
# The commit is checked out in a git worktree under build/compare (kept and
# reused by later runs), with this tree's bench/ copied over it so that both
# build the same benchmarks; both are built optimised. Then the two programs
# run in turns, ROUNDS times each (default 3), the first of each round
# alternating, pinned to core $CORE (default 2). Each benchmark's figure is
# the median over the rounds of its median batch, in processor time per unit
# (per call, per imported brush, per box of the CSG run; wall-clock time for
# a benchmark that measures real time); the ratio is the commit's figure over
# the working tree's: above 1, the working tree is faster. A program that
# ends with a failed limit of its own still gives its figures; its last
# lines are shown. Flags after ROUNDS go to both programs (e.g.
# --benchmark_filter=Subtract).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

[ $# -ge 1 ] || { sed -n '2,20p' "$0"; exit 2; }
commit=$(git rev-parse --verify "$1^{commit}")
shift
rounds=3
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  rounds=$1
  shift
fi
core=${CORE:-2}
target=${BENCH:-cobrist_geom_bench}

# The working tree.
cmake --preset bench >/dev/null
cmake --build --preset bench --target "$target" >/dev/null
new="$root/build/bench/bin/$target"

# The commit, beside it.
base="$root/build/compare"
src="$base/src-${commit:0:12}"
bin="$base/build-${commit:0:12}"
mkdir -p "$base"
if [ ! -d "$src" ]; then
  git worktree prune
  git worktree add --detach "$src" "$commit" >/dev/null
else
  git -C "$src" checkout --quiet --force --detach "$commit"
  git -C "$src" clean --quiet -fd bench
fi
cp -r "$root/bench/." "$src/bench/"
cmake -S "$src" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRK_BUILD_TESTS=OFF -DVRK_BUILD_BENCH=ON >/dev/null
cmake --build "$bin" --target "$target" >/dev/null
old="$bin/bin/$target"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((r = 1; r <= rounds; r++)); do
  order=(old new)
  ((r % 2 == 0)) && order=(new old)
  for side in "${order[@]}"; do
    program=$old
    [ "$side" = new ] && program=$new
    echo "round $r of $rounds: ${side}" >&2
    log="$out/$side.$r.log"
    if ! taskset -c "$core" "$program" --benchmark_out="$out/$side.$r.json" --benchmark_out_format=json "$@" >"$log" 2>&1; then
      [ -s "$out/$side.$r.json" ] || { tail -20 "$log"; echo "the $side program failed" >&2; exit 1; }
      { echo "the $side program reported a failure:"; tail -3 "$log"; } >&2
    fi
  done
done

python3 - "$out" "$rounds" "${commit:0:12}" <<'EOF'
import json, statistics, sys

out, rounds, commit = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def figures(path):
    """Processor time per unit of each benchmark's median batch."""
    result = {}
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("aggregate_name") != "median":
                continue
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            # Manually timed benchmarks time themselves in processor time.
            wall = "manual_time" in b["run_name"] or "real_time" in b["run_name"]
            seconds = b["real_time"] if wall else b["cpu_time"]
            name = b["run_name"].split("/iterations")[0]
            if b.get("label"):
                name += " " + b["label"]
            result[name] = seconds * scale / b.get("items", 1.0)
    return result

sides = {side: [figures(f"{out}/{side}.{r}.json") for r in range(1, rounds + 1)] for side in ("old", "new")}
names = [n for n in sides["new"][0] if n in sides["old"][0]]
print(f"{'benchmark':28} {commit + ' us':>16} {'working us':>12} {'ratio':>8}")
for name in names:
    old = statistics.median(run[name] for run in sides["old"])
    new = statistics.median(run[name] for run in sides["new"])
    print(f"{name:28} {old * 1e6:16.2f} {new * 1e6:12.2f} {old / new:8.2f}")
EOF
