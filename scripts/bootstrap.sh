#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs every Debian 12 package QxWebkit needs to build, test, benchmark and
# run its demo. Idempotent: it installs only what is missing and says what.
# python3-pil and imagemagick read the capture tool's pictures in its tests.
# poppler-utils and qpdf read its PDFs there.
# qtbase5-doc-html, wkhtmltopdf and gnuplot-nox serve the capture benchmark
# only (bench/capture_peer.py, the tool against wkhtmltoimage on the Qt
# reference, with its chart): the project neither links nor ships them.
# Run it as root, or as a user who may use sudo: it asks for sudo only when
# something is missing.
set -eu

# clang-format: scripts/check-format.sh runs it over the changed lines.
# fonts-wqy-microhei draws the Chinese captions of the built-in alert and
# confirm boxes; without a CJK font their buttons show empty squares.
# The media tests play a real video: gstreamer1.0-plugins-base and -good give
# QtWebKit's GStreamer back end its WebM demuxer and VP8 decoder, and
# gstreamer1.0-tools the gst-launch-1.0 that encodes the clip.
PACKAGES="
build-essential
dpkg-dev
file
cmake
pkg-config
qtbase5-dev
qtbase5-dev-tools
libqt5webkit5-dev
libpng-dev
zlib1g-dev
libdeflate-dev
python3-pil
imagemagick
parallel
libqt5svg5
fonts-dejavu-core
fonts-wqy-microhei
xvfb
xauth
tinyproxy
poppler-utils
qpdf
microsocks
clang
libclang-rt-14-dev
clang-format
libbenchmark-dev
python3
qtbase5-doc-html
wkhtmltopdf
gnuplot-nox
gstreamer1.0-plugins-base
gstreamer1.0-plugins-good
gstreamer1.0-tools
"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -z "$missing" ]; then
    echo "bootstrap: all packages are installed"
    exit 0
fi

echo "bootstrap: installing:$missing"
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO=sudo
    else
        echo "bootstrap: run this script as root (or install sudo) to install:$missing" >&2
        exit 1
    fi
else
    SUDO=
fi
# Through env: sudo drops the caller's environment.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
