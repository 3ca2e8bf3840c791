#!/usr/bin/env bash
# Packages a Windows build as dist/Mireval-<version>-windows-x64.zip and dist/Mireval-<version>-setup.exe.
#   bash packaging/windows/package.sh [BUILD_DIR]      (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=${1:-build-windows}
exe=$build/mireval.exe
[ -f "$exe" ] || { echo "package: $exe is missing; build it first (bash scripts/build-windows.sh)" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }

stage=$build/package/Mireval
rm -rf "$build/package" && mkdir -p "$stage/ffmpeg/bin" dist
x86_64-w64-mingw32-strip -o "$stage/mireval.exe" "$exe"
cp packaging/windows/README-windows.txt "$stage/"
# Windows readers expect CRLF line ends in a text file.
sed -i 's/$/\r/' "$stage/README-windows.txt"

zip_file=dist/Mireval-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$build/package" && zip -qr -X "$repo/$zip_file" Mireval)

setup=dist/Mireval-$version-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$(cd "$stage" && pwd)" -DOUTFILE="$repo/$setup" \
  packaging/windows/installer.nsi
echo "package: $zip_file $setup"
