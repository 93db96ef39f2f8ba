#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds and runs the benchmarks (each beside bare QtWebKit doing the same work)
# and prints their tables, then one table of ratios: every figure named
# <figure>/<variant> against <figure>/bare of the same run (above 1 means
# slower than bare QtWebKit; for rates, items per second, below 1 means slower),
# and where a figure has a <figure>/durable side (the same work with the same
# safety, such as a save flushed to disk), every other side against it.
# Extra arguments go to every benchmark program (for example
# --benchmark_filter=CreateView or --benchmark_repetitions=5). Ends with the
# capture tool against wkhtmltoimage on real pages (bench/capture_peer.py).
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
python3 bench/ratios.py "$RESULTS"/*.json

# The capture tool against wkhtmltoimage on real pages; redraws
# docs/images/capture-throughput.svg. Then its PDFs against wkhtmltopdf, and
# both outputs against bare QtWebKit (the floor), at 1 and 4 jobs. Set
# QXWEBKIT_BENCH_NO_PEER=1 to skip them.
if [ -z "${QXWEBKIT_BENCH_NO_PEER:-}" ]; then
    echo "== qxwebkit-capture against wkhtmltoimage"
    python3 bench/capture_peer.py --build "$BUILD_DIR" --results "$RESULTS"
    echo "== qxwebkit-capture PDFs against wkhtmltopdf, and against the floor"
    python3 bench/capture_peer.py --build "$BUILD_DIR" --results "$RESULTS" --pdf --jobs 1,4
fi
