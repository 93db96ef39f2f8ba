#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds QxWebkit and runs the whole test suite, headless.
set -eu
cd "$(dirname "$0")/.."
sh scripts/bootstrap.sh
BUILD_DIR=${QXWEBKIT_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
