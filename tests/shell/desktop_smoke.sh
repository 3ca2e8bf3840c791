#!/usr/bin/env bash
# Desktop window smoke test: under Xvfb with a compositing manager the window opens at the configured
# size and shows the page (a root-window screenshot that is not blank, taken once the page has spoken to
# the bridge and has painted); the page-loaded hook runs. Without a display the run fails and error.log
# holds exactly the failure text.
#   usage: desktop_smoke.sh path/to/mireval
set -euo pipefail
MIREVAL=$(realpath "$1")
ARTIFACTS=$(dirname "$MIREVAL")/e2e-artifacts
WORK=$(mktemp -d /tmp/mireval-desktop-XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "desktop smoke: $*" >&2; [ -f "$WORK/app.log" ] && sed 's/^/  app: /' "$WORK/app.log" >&2; exit 1; }

# Waits (polling, bounded) until the command succeeds.
until_ok() {
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

# 1. No display: the failure text, without a line break, is all error.log holds.
mkdir -p "$WORK/nodisplay"
set +e
(cd "$WORK/nodisplay" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$WORK/home" "$MIREVAL" > "$WORK/nodisplay.log" 2>&1)
code=$?
set -e
[ "$code" -ne 0 ] || fail "a run without a display exited 0"
expected='窗口创建失败: 无法连接显示器 (DISPLAY=未设置)'
cmp -s <(printf '%s' "$expected") "$WORK/nodisplay/error.log" || fail "error.log holds \"$(cat "$WORK/nodisplay/error.log" 2>/dev/null)\""
echo "no display: exit $code, error.log = $expected"

# 2. A real window on a private X server.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$WORK/display" 2> "$WORK/xvfb.log" &
PIDS+=($!)
until_ok 20 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$WORK/display")"
xcompmgr > /dev/null 2>&1 &
PIDS+=($!)

mkdir -p "$WORK/app/zv" "$WORK/home"
printf 'width: 1600\nheight: 900\ntheme: dark\n' > "$WORK/app/zv/config.yaml"
# The cloud is unreachable on purpose: the page-loaded hook's login attempt then leaves its trace.
(cd "$WORK/app" && HOME="$WORK/home" MIREVAL_API_URL=http://127.0.0.1:9 MIREVAL_WS_URL=ws://127.0.0.1:9/ws \
  MIREVAL_ACCOUNT=13800000000 MIREVAL_PASSWORD=smoke exec "$MIREVAL") > "$WORK/app.log" 2>&1 &
PIDS+=($!)

until_ok 90 grep -q 'desktop: the page spoke to the bridge' "$WORK/app.log" || fail "the page never called the bridge"
until_ok 30 grep -q '账号 13800000000 登录失败' "$WORK/app.log" || fail "the page-loaded hook did not run"

# GTK also keeps a tiny hidden leader window of the same name: the largest one is the real window.
geometry=$(xwininfo -root -tree | grep '"Mireval"' | grep -o ' [0-9]*x[0-9]*+' | tr -d ' +' | sort -n -r | head -1)
[ "$geometry" = "1600x900" ] || fail "the window is ${geometry:-missing}, not 1600x900"

# The page paints after its first bridge call: take screenshots until one shows more than a blank fill.
shot="$WORK/desktop.png"
painted() {
  import -window root "$shot" 2> /dev/null || return 1
  [ "$(identify -format '%k' "$shot")" -gt 64 ]
}
until_ok 30 painted || fail "the screen stayed blank ($(identify -format '%k colours' "$shot" 2>/dev/null))"
mkdir -p "$ARTIFACTS"
cp "$shot" "$ARTIFACTS/desktop.png"
echo "desktop window: 1600x900, page shown ($(identify -format '%k colours' "$shot")), $ARTIFACTS/desktop.png"
