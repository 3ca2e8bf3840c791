#!/usr/bin/env bash
# Builds the libraries the Windows program links, from Debian's own source packages, into one prefix.
#
#   cmake/windows/build-deps.sh            prints nothing but progress; the prefix is $CACHE/prefix
#
# Sources come from `apt-get source` through a source list of our own (deb-src lines for the mirrors
# this machine already uses), so nothing is downloaded from anywhere but Debian. Everything is cached
# under MIREVAL_WINDOWS_CACHE (default ~/.cache/mireval-windows): a library that was built once is
# skipped, so a second run takes seconds. Header-only libraries (Boost, nlohmann-json) are Debian's
# installed headers, reached through links in the prefix; never /usr/include itself, which would
# bring Linux's system headers into a Windows build.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
CACHE=${MIREVAL_WINDOWS_CACHE:-$HOME/.cache/mireval-windows}
PREFIX=$CACHE/prefix
SRC=$CACHE/src
STAMPS=$CACHE/stamps
HOST=x86_64-w64-mingw32
JOBS=${JOBS:-$(nproc)}
TOOLCHAIN=$repo/cmake/mingw-w64.cmake
mkdir -p "$PREFIX/include" "$PREFIX/lib" "$SRC" "$STAMPS"

say() { echo "windows-deps: $*"; }

# --- sources ---------------------------------------------------------------------------------------

# deb-src lines for every Debian archive this machine installs from (one-line and deb822 lists).
write_source_list() {
  local out=$1
  : >"$out"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$out"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v out="$out" '
      function flush() {
        if (uris != "" && suites != "") {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            printf "deb-src%s %s %s %s\n", (key != "" ? " [signed-by=" key "]" : ""), u[i], s[j], comps >> out
        }
        uris = ""; suites = ""; comps = ""; key = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); key = $0 }
      END { flush() }' "$f"
  done
  sort -u -o "$out" "$out"
}

APT_OPTS=()
apt_setup() {
  local dir=$CACHE/apt
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  write_source_list "$dir/sources.list"
  APT_OPTS=(-o "Dir::Etc::SourceList=$dir/sources.list" -o "Dir::Etc::SourceParts=$dir/no-parts"
            -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o "APT::Sandbox::User=root")
  if [ ! -f "$STAMPS/apt-lists" ]; then
    say "reading Debian's source index"
    apt-get "${APT_OPTS[@]}" update -qq
    touch "$STAMPS/apt-lists"
  fi
}

# Unpacks a Debian source package once (with Debian's patches applied) and prints its folder.
source_of() {
  local pkg=$1
  local dir
  dir=$(find "$SRC" -maxdepth 1 -type d -name "$pkg-[0-9]*" | sort | tail -1)
  if [ -z "$dir" ]; then
    [ ${#APT_OPTS[@]} -gt 0 ] || apt_setup >&2
    # The newest version first; a mirror that lacks its files (some carry no security sources) falls
    # back to the version of each suite in turn.
    local target
    for target in "$pkg" $(awk '{for (i = 1; i <= NF; i++) if ($i ~ /:\/\//) print $(i + 1)}' "$CACHE/apt/sources.list" |
                           sort -u | sed "s|^|$pkg/|"); do
      (cd "$SRC" && apt-get "${APT_OPTS[@]}" source -qq --only-source "$target" >&2 2>"$CACHE/apt/last-error") && break
    done
    dir=$(find "$SRC" -maxdepth 1 -type d -name "$pkg-[0-9]*" | sort | tail -1)
  fi
  [ -n "$dir" ] || { cat "$CACHE/apt/last-error" >&2; say "no source for $pkg" >&2; exit 1; }
  echo "$dir"
}

# --- builds ----------------------------------------------------------------------------------------

built() { [ -f "$STAMPS/$1" ]; }
done_with() { touch "$STAMPS/$1"; say "$1 ready"; }

cmake_library() {
  local name=$1 dir=$2
  shift 2
  local build=$CACHE/build/$name
  rm -rf "$build"
  cmake -S "$dir" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DMIREVAL_WINDOWS_PREFIX="$PREFIX" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$CACHE/build/$name.log"
  cmake --build "$build" --parallel "$JOBS" >>"$CACHE/build/$name.log"
  cmake --install "$build" >>"$CACHE/build/$name.log"
}

build_zlib() {
  built zlib && return
  local dir
  dir=$(source_of zlib)
  # Debian's source drops zlib's Windows makefiles; the library is its fifteen C files.
  local obj=$CACHE/build/zlib
  rm -rf "$obj" && mkdir -p "$obj"
  local f
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
           uncompr zutil; do
    $HOST-gcc-posix -O2 -c "$dir/$f.c" -o "$obj/$f.o"
  done
  $HOST-ar rcs "$obj/libz.a" "$obj"/*.o
  install -m 644 "$dir/zlib.h" "$dir/zconf.h" "$PREFIX/include/"
  install -m 644 "$obj/libz.a" "$PREFIX/lib/"
  done_with zlib
}

build_openssl() {
  built openssl && return
  local dir
  dir=$(source_of openssl)
  (cd "$dir" &&
     ./Configure mingw64 no-shared no-tests no-module no-legacy no-engine no-dso \
       --cross-compile-prefix=$HOST- CC=gcc-posix --prefix="$PREFIX" --libdir=lib >/dev/null &&
     make -j"$JOBS" build_libs >/dev/null &&
     make install_dev >/dev/null)
  done_with openssl
}

build_curl() {
  built curl && return
  # Windows' own TLS (Schannel) and certificate store: no OpenSSL in the HTTP client.
  cmake_library curl "$(source_of curl)" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_CURL_EXE=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DCURL_ZLIB=ON -DZLIB_ROOT="$PREFIX" \
    -DCURL_STATIC_CRT=OFF -DENABLE_UNICODE=ON
  done_with curl
}

build_yaml_cpp() {
  built yaml-cpp && return
  cmake_library yaml-cpp "$(source_of yaml-cpp)" -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF \
    -DYAML_CPP_BUILD_CONTRIB=OFF -DYAML_BUILD_SHARED_LIBS=OFF
  done_with yaml-cpp
}

build_pugixml() {
  built pugixml && return
  cmake_library pugixml "$(source_of pugixml)" -DPUGIXML_BUILD_TESTS=OFF
  done_with pugixml
}

build_fmt() {
  built fmt && return
  cmake_library fmt "$(source_of fmtlib)" -DFMT_TEST=OFF -DFMT_DOC=OFF
  done_with fmt
}

build_googletest() {
  built googletest && return
  cmake_library googletest "$(source_of googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  done_with googletest
}

link_headers() {
  built headers && return
  ln -sfn /usr/include/boost "$PREFIX/include/boost"
  ln -sfn /usr/include/nlohmann "$PREFIX/include/nlohmann"
  # Debian's package files for nlohmann-json find the headers relative to themselves.
  mkdir -p "$PREFIX/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
  done_with headers
}

# Arguments name libraries to build (headers zlib openssl curl yaml-cpp pugixml fmt googletest);
# none builds them all, in an order that puts each library after what it needs.
libraries=("$@")
[ ${#libraries[@]} -gt 0 ] || libraries=(headers zlib openssl curl yaml-cpp pugixml fmt googletest)
for library in "${libraries[@]}"; do
  case $library in
    headers) link_headers ;;
    zlib) build_zlib ;;
    openssl) build_openssl ;;
    curl) build_curl ;;
    yaml-cpp) build_yaml_cpp ;;
    pugixml) build_pugixml ;;
    fmt) build_fmt ;;
    googletest) build_googletest ;;
    *) say "unknown library $library" >&2; exit 2 ;;
  esac
done
say "prefix $PREFIX"
