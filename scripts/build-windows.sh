#!/usr/bin/env bash
# Cross-builds the Windows x64 program with Debian's MinGW-w64 and packages it.
#
#   bash scripts/build-windows.sh              libraries (cached), program, tests, dist/ zip + installer
#   bash scripts/build-windows.sh --no-package the build only
#   bash scripts/build-windows.sh <target>...  only these targets (no packaging)
#
# BUILD_DIR (default build-windows) is the build folder; MIREVAL_WINDOWS_CACHE holds the libraries
# built from Debian's sources (see cmake/windows/build-deps.sh). Tests run under Wine:
#   ctest --test-dir build-windows
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

BUILD_DIR=${BUILD_DIR:-build-windows}
CACHE=${MIREVAL_WINDOWS_CACHE:-$HOME/.cache/mireval-windows}
export MIREVAL_WINDOWS_CACHE=$CACHE
package=1
targets=()
for arg in "$@"; do
  case $arg in
    --no-package) package=0 ;;
    -*) echo "build-windows: unknown option $arg" >&2; exit 2 ;;
    *) targets+=("$arg"); package=0 ;;
  esac
done

bash cmake/windows/build-deps.sh

# The same compiler cache as the Linux build folders (see scripts/build.sh).
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_DIR=${CCACHE_DIR:-$repo/.ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

build_abs=$(mkdir -p "$BUILD_DIR" && cd "$BUILD_DIR" && pwd)
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DMIREVAL_WINDOWS_PREFIX="$CACHE/prefix" \
    -DMIREVAL_BUILD_CLOUD=OFF \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/env;MIREVAL_WINEPREFIX=$build_abs/wine-prefix;$repo/cmake/windows/wine-run.sh" \
    ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" -- "${targets[@]}"

if ((package)); then
  bash packaging/windows/package.sh "$BUILD_DIR"
fi
