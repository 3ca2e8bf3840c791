#!/bin/sh
# Assembles a generated .S for Windows: the ELF-only stack note (`.section .note.GNU-stack`) has no
# meaning in a PE/COFF object and the COFF assembler rejects its syntax, so that line is left out.
# Every other argument reaches the compiler unchanged. The toolchain names this script as its
# assembler, since CMake has no launcher for assembly.
set -eu
compiler=x86_64-w64-mingw32-gcc-posix
out=""
for arg in "$@"; do
  case $arg in
    *.S) tmp=$(mktemp -d)
         trap 'rm -rf "$tmp"' EXIT
         sed '/\.note\.GNU-stack/d' "$arg" >"$tmp/$(basename "$arg")"
         out="$out
$tmp/$(basename "$arg")" ;;
    *) out="$out
$arg" ;;
  esac
done
# Rebuild the argument list line by line (arguments hold no newlines).
old_ifs=$IFS
IFS='
'
set -- $out
IFS=$old_ifs
"$compiler" "$@"
