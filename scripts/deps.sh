#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config
  # libraries
  libboost1.81-dev libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libyaml-cpp-dev
  libfmt-dev libpugixml-dev libsqlite3-dev libpq-dev libnotify-dev zlib1g-dev
  # desktop integration on Linux: opening files, font registration
  xdg-utils fontconfig
  # the demo talks to the cloud with curl
  curl jq
  # tests and benchmarks (the cloud's store and render nodes are tested against a throw-away PostgreSQL
  # cluster; the nodes' test puts the cloud instances behind a small Python proxy)
  libgtest-dev libgmock-dev libbenchmark-dev postgresql python3-minimal
  # media tools, speech for the cloud, a CJK and a Latin font for burnt-in subtitles
  ffmpeg espeak-ng fonts-wqy-microhei fonts-dejavu-core
  # the cloud reads a film's burnt-in dialogue with Tesseract (Chinese and English)
  libtesseract-dev tesseract-ocr-script-hans tesseract-ocr-chi-sim tesseract-ocr-eng
  # the desktop window (GTK 3 + WebKitGTK 4.1) and its smoke test under a virtual display
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xcompmgr x11-utils imagemagick
  # the page's end-to-end tests drive Debian's browser
  chromium
  # the Windows program: cross compiler, the tools that fetch and unpack Debian's sources of its
  # libraries, Wine to test it, NSIS and zip to package it
  g++-mingw-w64-x86-64-posix dpkg-dev wine64 wine nsis zip
)
# The front end builds with Node.js and npm; a machine that already has them (any source) keeps its own.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "deps: all packages present"
fi
