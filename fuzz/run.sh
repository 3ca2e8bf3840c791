#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (into build-fuzz/) and runs each for SECONDS (default 60) on
# its committed seed corpus. A crash or hang leaves its input in build-fuzz/fuzz/findings/ and fails the
# run; every such input becomes a regular test case in the owning module.
#   bash fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
# Debian 12's clang 14 cannot compile libstdc++'s <expected>; clang 16 can once it is told that its
# concepts support is complete enough (it implements what <expected> needs).
CLANG_VERSION=16
if ! command -v clang++-$CLANG_VERSION >/dev/null || ! ls /usr/lib/llvm-$CLANG_VERSION/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang-$CLANG_VERSION libclang-rt-$CLANG_VERSION-dev
fi

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -D__cpp_concepts=202002L -Wno-builtin-macro-redefined -Wno-macro-redefined"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=clang-$CLANG_VERSION CXX=clang++-$CLANG_VERSION CXXFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined" \
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIREVAL_BUILD_TESTS=OFF \
    -DMIREVAL_BUILD_FUZZ=ON -DMIREVAL_BUILD_CLOUD=OFF \
    -DMIREVAL_MODULES="base;events;config;media"
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(push_message task_bundle ffprobe_json settings_yaml subtitle_layout resource_request
           cloud_multipart cloud_json_body bridge_message)
fi
CCACHE_DIR=${CCACHE_DIR:-$PWD/.ccache} cmake --build "$BUILD_DIR" --parallel "$(nproc)" -- "${targets[@]/#/fuzz_}"

findings="$BUILD_DIR/fuzz/findings"
mkdir -p "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
  corpus="$BUILD_DIR/fuzz/corpus/$t"  # grows while fuzzing; the committed seeds stay as they are
  mkdir -p "$corpus"
  log="$BUILD_DIR/fuzz/$t.log"
  if "$BUILD_DIR/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
       -artifact_prefix="$findings/$t-" -print_final_stats=1 "$corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz $t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions, nothing found"
  else
    echo "fuzz $t: FAILED, see $log and $findings"
    status=1
  fi
done
exit $status
