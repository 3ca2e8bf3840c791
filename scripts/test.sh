#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every suite.
#   --sanitize=address   the C++ suite built with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   --sanitize=thread    the C++ suite built with ThreadSanitizer (build-tsan/)
#   --windows            the Windows stage as it runs by default, after the Linux suites: the cross build
#                        of the program and a representative set of its tests under Wine (child processes,
#                        files and encodings, the resource server, a headless narration end to end)
#   --windows-all        the same with every Windows test binary
#   --no-windows         no Windows stage
# The Windows libraries are built once from Debian's sources and cached.
# A sanitizer run stops at the first report and skips the page's suites (they run no C++ of ours).
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
windows=subset
for arg in "$@"; do
  case "$arg" in
    --sanitize=address | --sanitize=thread) sanitize=${arg#--sanitize=} ;;
    --windows) windows=subset ;;
    --windows-all) windows=all ;;
    --no-windows) windows="" ;;
    *) echo "usage: $0 [--sanitize=address|thread] [--windows|--windows-all|--no-windows]" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh

case "$sanitize" in
  address)
    export BUILD_DIR=${BUILD_DIR:-build-asan}
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    # Every report fails the test that caused it; leaks included.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ;;
  thread)
    export BUILD_DIR=${BUILD_DIR:-build-tsan}
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
    ;;
esac
if [ -n "$sanitize" ]; then
  # CMake takes these as CMAKE_CXX_FLAGS and the linker flags when it configures the folder (once).
  export CXXFLAGS="${CXXFLAGS:-} $flags" LDFLAGS="${LDFLAGS:-} $flags"
fi

bash scripts/build.sh

(cd "${BUILD_DIR:-build}" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

# The cloud's store and its render nodes once more, on a throw-away PostgreSQL cluster.
BUILD_DIR=${BUILD_DIR:-build} bash scripts/with-postgres.sh bash -c \
  '"$BUILD_DIR/cloud/cloud_nodes_tests" --gtest_filter="*postgres*" && bash tests/nodes/multi_node.sh'

# The page's unit tests and the browser end-to-end suites.
if [ -z "$sanitize" ] && [ -f scripts/test_web.sh ]; then
  bash scripts/test_web.sh
fi

# The Windows program, cross-built and tested under Wine (its own build folder and library cache).
if [ -n "$windows" ] && [ -z "$sanitize" ]; then
  LINUX_BUILD_DIR=${BUILD_DIR:-build} BUILD_DIR=build-windows \
    bash tests/windows/run.sh $([ "$windows" = all ] && echo --all)
fi
