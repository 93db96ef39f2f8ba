#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds QxWebkit, the playground and the capture tool, and starts the
# playground. Extra arguments go to it (for example a host page to show
# instead of the bundled one).
set -eu
cd "$(dirname "$0")/.."
sh scripts/bootstrap.sh
BUILD_DIR=${QXWEBKIT_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target qxwebkit qxwebkit-demo qxwebkit-capture
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "demo: no display found; starting under xvfb-run" >&2
    exec xvfb-run -a "$BUILD_DIR/bin/qxwebkit-demo" "$@"
fi
exec "$BUILD_DIR/bin/qxwebkit-demo" "$@"
