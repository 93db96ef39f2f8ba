#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds QxWebkit with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (every target of the project instrumented; Qt and QtWebKit as Debian ships
# them) and the cookie file fuzzer, and runs the whole test suite, headless.
set -eu
cd "$(dirname "$0")/.."
sh scripts/bootstrap.sh
BUILD_DIR=${QXWEBKIT_ASAN_BUILD_DIR:-build-asan}
SUPPRESSIONS="$(pwd)/tests/sanitizer"
# clang, so that the cookie file fuzzer can link the instrumented core library.
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXWEBKIT_SANITIZE=ON -DQXWEBKIT_FUZZ=ON
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

# malloc_context_size=2: leak reports name only the function that allocated,
# which is what the suppressions match (see tests/sanitizer/lsan.supp). For the
# full allocation and free stacks of an error, run the failing test again with
# ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0.
ASAN_OPTIONS="detect_leaks=1:malloc_context_size=2:${ASAN_OPTIONS:-}"
LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
export ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

cd "$BUILD_DIR"
start=$(date +%s)
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900 || status=$?
echo "sanitize: test suite took $(( $(date +%s) - start )) s"
exit $status
