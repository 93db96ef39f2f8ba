#!/bin/sh
# Builds and runs the benchmarks (each beside bare QtWebKit doing the same work)
# and prints their tables.
set -eu
cd "$(dirname "$0")/.."
sh scripts/bootstrap.sh
BUILD_DIR=${QXWEBKIT_BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQXWEBKIT_BUILD_BENCHMARKS=ON
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
for program in "$BUILD_DIR"/bin/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME="$BUILD_DIR/bench-home/cache" XDG_DATA_HOME="$BUILD_DIR/bench-home/data" \
        "$program" --benchmark_counters_tabular=true
done
