#!/bin/sh
# Runs a Windows program under Wine with a Wine prefix of the build folder's own (CTest's
# cross-compiling emulator and the end-to-end script use it). The prefix is made once, quietly.
#   MIREVAL_WINEPREFIX  the prefix folder (default: ./wine-prefix beside this build's CTestTestfile)
set -eu
prefix=${MIREVAL_WINEPREFIX:-${WINEPREFIX:-$PWD/wine-prefix}}
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: the programs here need neither, and they would ask to download.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  # Two tests starting at once must not both make the prefix.
  (
    flock 9
    [ -f "$prefix/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
  ) 9>"$prefix.lock"
fi
exec wine "$@"
