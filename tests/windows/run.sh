#!/usr/bin/env bash
# The Windows stage: cross-builds the program and its tests, runs the tests under Wine, and runs one
# headless narration end to end under Wine against the Linux build's cloud.
#   tests/windows/run.sh [--all]
# Without --all the Wine tests are the representative subset (child processes, files and encodings,
# the resource server); --all runs every Windows test binary. The headless narration runs either way.
# BUILD_DIR (build-windows) is the Windows build folder, LINUX_BUILD_DIR (build) the folder holding
# mireval-cloud.
set -euo pipefail
cd "$(dirname "$0")/../.."
all=0
for arg in "$@"; do
  case $arg in
    --all) all=1 ;;
    *) echo "usage: $0 [--all]" >&2; exit 2 ;;
  esac
done
build=${BUILD_DIR:-build-windows}
linux_build=${LINUX_BUILD_DIR:-build}

# What Wine needs that is not ours to fix is said plainly, and the stage stops there.
command -v wine >/dev/null || { echo "windows stage: wine is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
[ -x "$linux_build/mireval-cloud" ] ||
  { echo "windows stage: $linux_build/mireval-cloud is missing; build the Linux program first" >&2; exit 1; }

# The subset builds only the program and the test binaries it runs: the cross build of every test binary
# is most of the stage's cost. The media tests fake ffmpeg with sh scripts and the materials tests on
# uploads and cloning need the cloud's core, which is not cross-built, so neither is among all the
# others; the materials tests on local files are.
targets=(mireval windows_process_tests win_child windows_files_tests resource_tests)
if ((all)); then
  targets+=(base_tests config_tests events_tests cloud_client_tests narration_tests desktop_tests app_window_tests shell_tests
            materials_local_tests)
fi
BUILD_DIR=$build bash scripts/build-windows.sh "${targets[@]}"
bash tests/windows/windows_ffmpeg.sh "$build/win-tools"

# Windows programs find ffmpeg and ffprobe on their PATH (WINEPATH adds to it), and Unix file names
# with Chinese characters map to Windows names through a UTF-8 locale.
# The prefix is named first: winepath would otherwise make one of its own in the checkout.
export LC_ALL=C.UTF-8
export MIREVAL_WINEPREFIX=$PWD/$build/wine-prefix
export WINEPATH
WINEPATH=$("$PWD/cmake/windows/wine-run.sh" winepath -w "$PWD/$build/win-tools/bin" 2>/dev/null | tr -d '\r')

if ((all)); then
  # Left out: cases that steer the user folder through HOME and XDG_CACHE_HOME or check POSIX permission
  # bits, which are POSIX's rules (Windows' token and settings files have their own FilesWindowsTest).
  filter=(-E '_NOT_BUILT$|^TokenTest\.|^AppConfigTest\.SaveConfigWritesTheLineForm|^AccountTest\.ALoginWhoseTokenCannotBeSaved')
else
  filter=(-R '^(ProcessWindowsTest|FilesWindowsTest|RouterTest|ByteRangesTest|HostileRequestsTest|ResourceServerTest|FileSendingTest)\.')
fi
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "${filter[@]}")

bash tests/windows/headless_narration.sh "$build" "$linux_build/mireval-cloud" "$build/win-tools/bin"
