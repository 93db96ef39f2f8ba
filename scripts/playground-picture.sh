#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes docs/images/playground.png again: the playground test drives the
# window under xvfb-run with real input and grabs it at 1280x800.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${QXWEBKIT_BUILD_DIR:-build}
# Keeps the build type the tree already has.
cmake -S . -B "$BUILD_DIR"
cmake --build "$BUILD_DIR" --parallel 6 --target qxwebkit tst_playground
# A home of its own: the run's cache and data stay out of the user's.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    QXWEBKIT_PLAYGROUND_PICTURE="$PWD/docs/images/playground.png" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 2048x1280x24" "$BUILD_DIR/bin/tst_playground" documentationPicture
