#!/bin/sh
# Builds and runs the benchmarks (each beside bare QtWebKit doing the same work)
# and prints their tables, then one table of ratios: every figure named
# <figure>/<variant> against <figure>/bare of the same run (above 1 means
# slower than bare QtWebKit; for rates, items per second, below 1 means slower).
# Extra arguments go to every benchmark program (for example
# --benchmark_filter=CreateView or --benchmark_repetitions=5).
set -eu
cd "$(dirname "$0")/.."
sh scripts/bootstrap.sh
BUILD_DIR=${QXWEBKIT_BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQXWEBKIT_BUILD_BENCHMARKS=ON
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

HOME_DIR="$(pwd)/$BUILD_DIR/bench-home"
RESULTS="$BUILD_DIR/bench-results"
mkdir -p "$HOME_DIR/runtime" "$RESULTS"
chmod 700 "$HOME_DIR/runtime"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u '+%Y-%m-%d %H:%M UTC')"
for program in "$BUILD_DIR"/bin/bench_*; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    echo "== $name"
    QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME="$HOME_DIR/cache" XDG_DATA_HOME="$HOME_DIR/data" \
        XDG_CONFIG_HOME="$HOME_DIR/config" XDG_RUNTIME_DIR="$HOME_DIR/runtime" \
        "$program" --benchmark_counters_tabular=true \
        --benchmark_out="$RESULTS/$name.json" --benchmark_out_format=json "$@"
done

echo "== ratios to bare QtWebKit"
python3 - "$RESULTS"/*.json <<'EOF'
import json, sys

rows = []
for path in sys.argv[1:]:
    with open(path) as f:
        benchmarks = json.load(f)["benchmarks"]
    # Medians when the run was repeated, plain runs otherwise.
    aggregated = any(b.get("run_type") == "aggregate" for b in benchmarks)
    figures = {}
    for b in benchmarks:
        if aggregated and b.get("aggregate_name") != "median":
            continue
        if not aggregated and b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        parts = name.split("/")
        if len(parts) < 2:
            continue
        figures[(parts[0], parts[1])] = b
    for (figure, variant), b in sorted(figures.items()):
        bare = figures.get((figure, "bare"))
        if variant == "bare" or bare is None:
            continue
        time_ratio = b["real_time"] / bare["real_time"]
        rate = ""
        if "items_per_second" in b and "items_per_second" in bare:
            rate = "%.3f" % (b["items_per_second"] / bare["items_per_second"])
        rows.append((figure, variant, "%.3f %s" % (bare["real_time"], bare["time_unit"]),
                     "%.3f %s" % (b["real_time"], b["time_unit"]), "%.3f" % time_ratio, rate))

header = ("figure", "variant", "bare", "variant time", "time ratio", "rate ratio")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
for r in [header] + rows:
    print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))
EOF
