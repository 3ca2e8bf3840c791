#!/usr/bin/env bash
# End to end on Windows, under Wine: the Windows mireval.exe, headless, logs in to the cloud (the
# Linux build, on loopback), receives a narration task for a film whose folder and name are Chinese,
# and runs it to a finished MP4, with the Windows ffmpeg and ffprobe in ffmpeg\bin beside it.
#
#   tests/windows/headless_narration.sh WINDOWS_BUILD_DIR CLOUD_BINARY FFMPEG_BIN_DIR
#
# FFMPEG_BIN_DIR holds ffmpeg.exe and ffprobe.exe (tests/windows/windows_ffmpeg.sh puts them there).
set -euo pipefail
[ $# -eq 3 ] || { sed -n 2,8p "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
cloud=$(realpath "$2")
tools=$(cd "$3" && pwd)

# Wine maps Unix file names to Windows ones through the locale: UTF-8, or the Chinese names break.
export LC_ALL=C.UTF-8
export MIREVAL_WINEPREFIX=${MIREVAL_WINEPREFIX:-$build/wine-prefix}
wine_run() { "$repo/cmake/windows/wine-run.sh" "$@"; }

# A token left by an earlier run belongs to a cloud that is gone, and this run's fresh cloud refuses it.
rm -f "$MIREVAL_WINEPREFIX"/drive_c/users/*/.cache/zuvo/ZUVOENV.ENV

root=$(mktemp -d "${TMPDIR:-/tmp}/mireval-wine-e2e-XXXXXX")
work="$root/工作 目录"
films="$root/影片 素材"
mkdir -p "$work/ffmpeg/bin" "$films" "$root/cloud"
cloud_pid="" client_pid=""
# The programs end by signal, so their status says nothing here: it must not become the script's own.
cleanup() {
  for pid in "$client_pid" "$cloud_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT
say() { printf 'windows e2e: %s\n' "$*"; }
die() {
  say "FAILED: $*"
  echo "--- mireval.exe"; tail -40 "$root/client.log" 2>/dev/null || true
  echo "--- cloud"; tail -15 "$root/cloud.log" 2>/dev/null || true
  exit 1
}

cp "$build/mireval.exe" "$work/"
cp "$tools/ffmpeg.exe" "$tools/ffprobe.exe" "$work/ffmpeg/bin/"
# The subtitles are burnt with a font from fonts\ in the working folder, as a downloaded font would be:
# Wine has no Chinese system font to fall back on.
font_family="WenQuanYi Micro Hei"
font_file=$(fc-match -f '%{file}' "$font_family:lang=zh")
case $(fc-match -f '%{family}' "$font_family:lang=zh") in
  *"$font_family"*) mkdir -p "$work/fonts" && cp "$font_file" "$work/fonts/" ;;
  *) die "the font $font_family is not installed (scripts/deps.sh installs fonts-wqy-microhei)" ;;
esac

# A dark, still picture: anything bright in the result's lower third is a burnt-in subtitle.
film="$films/第一集 雨夜.mp4"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=c=0x202020:size=320x240:rate=25:duration=12" \
  -f lavfi -i "sine=frequency=300:duration=12" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac \
  -shortest "$film"
win_film=$(wine_run winepath -w "$film" 2>/dev/null | tr -d '\r')
[ -n "$win_film" ] || die "winepath gave no Windows path for $film"
say "film $win_film"

account=wine password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
# The cloud checks that the task's film exists on its own machine; the client's Windows path is made
# to name the film in the cloud's working folder.
(cd "$root/cloud" && ln -s "$film" "$win_film" &&
   exec "$cloud" --port 0 --data "$root/cloud/data" --account "$account" --password "$password" --dev-api \
     > "$root/cloud.log" 2>&1) &
cloud_pid=$!
for _ in $(seq 1 100); do grep -q 'listening on' "$root/cloud.log" 2>/dev/null && break; sleep 0.1; done
api=$(grep -o 'http://127.0.0.1:[0-9]*' "$root/cloud.log" | head -1)
[ -n "$api" ] || die "the cloud did not start"

say "starting mireval.exe --headless in $work"
(cd "$work" && MIREVAL_API_URL=$api MIREVAL_WS_URL=${api/http/ws}/ws MIREVAL_ACCOUNT=$account \
   MIREVAL_PASSWORD=$password exec "$repo/cmake/windows/wine-run.sh" mireval.exe --headless \
   > "$root/client.log" 2>&1) &
client_pid=$!

token=""
for _ in $(seq 1 300); do
  token_file=$(find "$MIREVAL_WINEPREFIX/drive_c/users" -path '*zuvo/ZUVOENV.ENV' 2>/dev/null | head -1)
  if [ -n "$token_file" ] && [ -s "$token_file" ] && grep -q '连接成功' "$root/client.log"; then
    token=$(cat "$token_file")
    break
  fi
  kill -0 "$client_pid" 2>/dev/null || die "mireval.exe ended"
  sleep 0.2
done
[ -n "$token" ] || die "mireval.exe did not log in and connect"

call() {  # path, JSON body
  curl -sS --fail -X POST "$api$1" -H 'Content-Type: application/json' -H "Authorization: $token" --data-binary "$2"
}
body=$(jq -nc --arg p "$win_film" --arg font "$font_family" '{path: $p, remarks: "雨夜", speek: true, videoduration: 12,
  subtitle: {font: $font, fontsize: 60, position: "lower", positionY: 0, color: "#ffffff",
             stroke_color: "#000000", stroke_width: 2, bg_color: "", blur: 0, blurtop: 0, blurheight: 0},
  segments: [{start: 1, end: 4, narration: "故事从一个雨夜开始。", ost: 0},
             {start: 6, end: 8, narration: "", ost: 1},
             {start: 9, end: 11, narration: "他终于明白了真相。", ost: 0}]}')
answer=$(call /dev/narrate "$body") || die "/dev/narrate refused: $answer"
[ "$(jq -r .data.delivered <<<"$answer")" = 1 ] || die "the task was not delivered: $answer"
task=$(jq -r .data.taskid <<<"$answer")
say "task $task delivered"

start=$(date +%s) last=""
while :; do
  kill -0 "$client_pid" 2>/dev/null || die "mireval.exe ended"
  detail=$(call /aigc/narrate/gettask "{\"id\":$task}")
  status=$(jq -r .data.task.status <<<"$detail")
  [ "$status" != "$last" ] && say "  $status $(jq -r '.data.task.message // ""' <<<"$detail")" && last=$status
  case $status in
    SUCCESS) break ;;
    FAIL) die "the task failed" ;;
  esac
  [ $(($(date +%s) - start)) -lt 600 ] || die "no result after 10 minutes"
  sleep 0.5
done

out_win=$(jq -r .data.task.path <<<"$detail")
out=$(wine_run winepath -u "$out_win" 2>/dev/null | tr -d '\r')
say "result $out_win"
case $out_win in [A-Za-z]:\\*) ;; *) die "the result path is not a Windows path: $out_win" ;; esac
[ -f "$out" ] || die "no file at $out"
case $out in "$work"/output/*) ;; *) die "the result is not in output\\ of the working folder: $out" ;; esac
seconds=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$out")
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$out" | sort | tr '\n' ' ')
[ "$streams" = "audio video " ] || die "the result's streams are '$streams'"
awk -v s="$seconds" 'BEGIN { exit !(s > 3) }' || die "the result lasts $seconds s"
bright=$(ffmpeg -v error -i "$out" -vf "fps=4,crop=iw:ih/3:0:ih*2/3,signalstats,metadata=print:key=lavfi.signalstats.YMAX:file=-" \
  -f null - | awk -F= '/YMAX/ && $2 > 180 { n++ } END { print n + 0 }')
((bright > 0)) || die "no subtitle is burnt into the result"
say "PASS: a ${seconds}s MP4 with audio, video and subtitles in $bright of its sampled frames"
