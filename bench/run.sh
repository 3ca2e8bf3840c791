#!/usr/bin/env bash
# Mireval measured side by side with what a user could run instead, on this machine, in one run:
#   1. the resource server against nginx (Debian nginx-light, sendfile on) under wrk: a 200 KB file,
#      random 1 MiB ranges of a 64 MiB file, the whole 64 MiB file;
#   2. a 20-segment narration (640x360 film, blurred band, composition target) against one ffmpeg pass
#      that trims the same windows, blurs the band, concatenates, lays the speech under it and encodes
#      once with the same settings; the picture of both is compared with the same windows cut straight
#      from the source (PSNR, SSIM);
#   3. the engine's own time outside ffmpeg/ffprobe at 10 and 40 segments, the idle memory of
#      `mireval --headless`, and the time from a "clipTask" push to the task's first status report;
#   4. finding the burnt-in subtitle band of a two-hour 1080p film (Core.DetectSubtitleBand);
#   5. the cloud's analysis of a two-hour 1080p film (its dialogue by OCR and its shots);
#   6. twenty short narrations rendered by one headless node vs two (nodes: the wall-time ratio);
#   7. the page's start in browser mode, logged in (first contentful paint, the menu usable after a real
#      click) and logged out (up to the login form) (page_start).
# Both sides of every comparison run in interleaved rounds (ROUNDS, at least 3) so that they see the same
# load; medians are printed. Servers listen on 127.0.0.1 only and are stopped on exit.
#
# Arguments: the parts to run (resource, composition, overhead, latency, band, analysis, nodes, page_start); none
# runs them all.
# Settings (environment): ROUNDS (3), WRK_SECONDS (8), BUILD_DIR (build), BENCH_DIR (/tmp/mireval-bench),
# BUILD (1; 0 measures the binaries already in BUILD_DIR as they are).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
ROUNDS=${ROUNDS:-3}
WRK_SECONDS=${WRK_SECONDS:-8}
BUILD_DIR=${BUILD_DIR:-build}
BENCH=${BENCH_DIR:-/tmp/mireval-bench}
NGINX_PORT=${NGINX_PORT:-31380}
RESOURCE_PORT=31321
# Mireval's loopback servers answer only callers that present its run key; the benchmark chooses it.
MIREVAL_RUN_KEY=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
export MIREVAL_RUN_KEY
[ "$ROUNDS" -ge 3 ] || { echo "ROUNDS must be at least 3"; exit 1; }

source "$ROOT/bench/lib.sh"

step "installing what is missing"
need_packages
PARTS=${*:-resource composition overhead latency band analysis nodes page_start}
# The cloud's analysis needs no client: run alone, it is measured without one (nor its fixed port).
CLOUD_ONLY=1
for part in $PARTS; do [ "$part" = analysis ] || CLOUD_ONLY=0; done
if [ "${BUILD:-1}" != 0 ]; then
  step "building"
  BUILD_DIR=$BUILD_DIR bash scripts/build.sh $([ "$CLOUD_ONLY" = 1 ] || echo mireval) mireval-cloud >/dev/null
fi
MIREVAL=$ROOT/$BUILD_DIR/mireval
CLOUD=$ROOT/$BUILD_DIR/mireval-cloud

# Everything but cache/ (media that takes long to make and never changes) is made anew.
mkdir -p "$BENCH"
find "$BENCH" -mindepth 1 -maxdepth 1 ! -name cache -exec rm -rf {} +
trap stop_all EXIT

step "preparing media and files"
make_film "$BENCH/film.mp4" 250
make_files "$BENCH/files"

if [ "$CLOUD_ONLY" = 1 ]; then
  step "starting the cloud"
  start_cloud
  login_cloud
else
  step "starting the cloud, Mireval headless and nginx"
  start_cloud
  start_client
  sleep 2
  report "idle RSS of mireval --headless, logged in (MiB)" \
    "$(awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$CLIENT_PID/status")"
  start_nginx
fi

source "$ROOT/bench/resource.sh"
source "$ROOT/bench/narration.sh"
source "$ROOT/bench/band.sh"
source "$ROOT/bench/analysis.sh"
source "$ROOT/bench/nodes.sh"
source "$ROOT/bench/page_start.sh"

for part in $PARTS; do
  case $part in
    resource) bench_resource ;;
    composition) bench_composition ;;
    overhead) bench_engine_overhead ;;
    latency) bench_push_latency ;;
    band) bench_band ;;
    analysis) bench_analysis ;;
    nodes) bench_nodes ;;
    page_start) bench_page_start ;;
    *) echo "unknown part: $part (resource, composition, overhead, latency, band, analysis, nodes, page_start)"; exit 1 ;;
  esac
done
[ "$CLOUD_ONLY" = 1 ] || bench_idle_rss

step "summary"
cat "$BENCH/summary.txt"
