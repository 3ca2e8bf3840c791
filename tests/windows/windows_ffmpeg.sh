#!/usr/bin/env bash
# Puts a Windows ffmpeg.exe and ffprobe.exe into DEST/bin, from the npm packages that ship them
# (installed by npm into DEST; nothing of theirs is committed). A second run finds them and returns.
#   tests/windows/windows_ffmpeg.sh DEST
set -euo pipefail
dest=${1:?usage: windows_ffmpeg.sh DEST}
mkdir -p "$dest/bin"
if [ -s "$dest/bin/ffmpeg.exe" ] && [ -s "$dest/bin/ffprobe.exe" ]; then exit 0; fi
# The packages declare Windows as their only system; --force lets npm unpack them here, where Wine runs them.
npm install --prefix "$dest" --no-save --no-package-lock --no-audit --no-fund --force \
  @ffmpeg-installer/win32-x64@4.1.0 @ffprobe-installer/win32-x64@5.1.0 >/dev/null
cp "$dest/node_modules/@ffmpeg-installer/win32-x64/ffmpeg.exe" "$dest/bin/"
cp "$dest/node_modules/@ffprobe-installer/win32-x64/ffprobe.exe" "$dest/bin/"
