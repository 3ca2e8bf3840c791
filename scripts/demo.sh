#!/usr/bin/env bash
# The main job: installs what is missing, builds, makes a sample film, starts the local reference cloud
# and a headless Mireval against it, submits a narration task and waits for the finished MP4 in output/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/deps.sh
bash scripts/build.sh mireval mireval-devcloud

DEMO=$ROOT/.demo
rm -rf "$DEMO/cloud" "$DEMO/home"
mkdir -p "$DEMO/cloud" "$DEMO/home"
FILM=$DEMO/sample-film.mp4
FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
ACCOUNT=demo
PASSWORD=${MIREVAL_DEMO_PASSWORD:-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')}

step() { printf '\n==> %s\n' "$*"; }

cleanup() {
  [ -n "${CLIENT_PID:-}" ] && kill "$CLIENT_PID" 2>/dev/null && wait "$CLIENT_PID" 2>/dev/null
  [ -n "${CLOUD_PID:-}" ] && kill "$CLOUD_PID" 2>/dev/null && wait "$CLOUD_PID" 2>/dev/null
  true
}
trap cleanup EXIT

step "making a one-minute sample film with a band of burnt-in source subtitles"
if [ ! -s "$FILM" ]; then
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x360:rate=25:duration=60" \
    -f lavfi -i "sine=frequency=196:duration=60,volume=0.4" \
    -vf "drawbox=x=0:y=300:w=iw:h=50:color=black@0.6:t=fill,drawtext=fontfile=$FONT:text='原片字幕 第%{eif\:t/5+1\:d}句':fontcolor=white:fontsize=26:x=(w-tw)/2:y=310" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$FILM"
fi

step "starting the local reference cloud"
build/mireval-devcloud --port 0 --data "$DEMO/cloud" --account "$ACCOUNT" --password "$PASSWORD" \
  > "$DEMO/cloud.log" 2>&1 &
CLOUD_PID=$!
for _ in $(seq 1 100); do grep -q 'listening on' "$DEMO/cloud.log" 2>/dev/null && break; sleep 0.1; done
API=$(grep -o 'http://127.0.0.1:[0-9]*' "$DEMO/cloud.log" | head -1)
[ -n "$API" ] || { echo "the local reference cloud did not start:"; cat "$DEMO/cloud.log"; exit 1; }
echo "cloud at $API"

step "starting Mireval headless (working folder: $ROOT, results in output/)"
HOME=$DEMO/home MIREVAL_API_URL=$API MIREVAL_WS_URL=${API/http/ws}/ws \
  MIREVAL_ACCOUNT=$ACCOUNT MIREVAL_PASSWORD=$PASSWORD build/mireval --headless > "$DEMO/client.log" 2>&1 &
CLIENT_PID=$!
TOKEN_FILE=$DEMO/home/.cache/zuvo/ZUVOENV.ENV
for _ in $(seq 1 150); do
  [ -s "$TOKEN_FILE" ] && grep -q '连接成功' "$DEMO/client.log" 2>/dev/null && break
  sleep 0.2
done
[ -s "$TOKEN_FILE" ] || { echo "Mireval did not log in:"; cat "$DEMO/client.log"; exit 1; }
TOKEN=$(cat "$TOKEN_FILE")

call() {  # path, JSON body
  curl -sS --fail -X POST "$API$1" -H 'Content-Type: application/json' -H "Authorization: $TOKEN" --data-binary "$2"
}

step "submitting a narration task"
BODY=$(jq -n --arg path "$FILM" '{
  path: $path, remarks: "示例解说.mp4", speek: true, bgmvolume: 30,
  subtitle: {position: "lower", fontsize: 60, color: "#ffffff", stroke_color: "#000000", stroke_width: 2,
             blur: 1, blurtop: 296, blurheight: 58},
  segments: [
    {start: 2,  end: 8,  ost: 0, narration: "这是一部关于时间的电影，画面里的一切都在不停地变化。"},
    {start: 10, end: 16, ost: 0, narration: "主人公发现，每隔五秒，字幕就会悄悄换成新的一句。"},
    {start: 18, end: 22, ost: 1, narration: ""},
    {start: 24, end: 32, ost: 0, narration: "他决定追查下去，却发现答案一直就在眼前。"},
    {start: 36, end: 44, ost: 0, narration: "故事的最后，彩色的方块终于停了下来。"}
  ]}')
ANSWER=$(call /dev/narrate "$BODY")
[ "$(jq -r .status <<<"$ANSWER")" = 2 ] || { echo "submission refused: $ANSWER"; exit 1; }
TASK=$(jq -r .data.taskid <<<"$ANSWER")
echo "task $TASK submitted"

step "narrating (stages as they arrive)"
START=$(date +%s)
LAST=""
while :; do
  if ! kill -0 "$CLIENT_PID" 2>/dev/null; then echo "Mireval stopped:"; tail -20 "$DEMO/client.log"; exit 1; fi
  TASKJSON=$(call /aigc/narrate/gettask "{\"id\":$TASK}")
  STATUS=$(jq -r .data.task.status <<<"$TASKJSON")
  MESSAGE=$(jq -r '.data.task.message // ""' <<<"$TASKJSON")
  if [ "$STATUS $MESSAGE" != "$LAST" ]; then
    printf '  %-8s %s\n' "$STATUS" "$MESSAGE"
    LAST="$STATUS $MESSAGE"
  fi
  case "$STATUS" in
    SUCCESS) break ;;
    FAIL) echo "the task failed: $MESSAGE"; exit 1 ;;
  esac
  [ $(( $(date +%s) - START )) -lt 900 ] || { echo "no result after 15 minutes"; exit 1; }
  sleep 0.3
done

OUT=$(jq -r .data.task.path <<<"$TASKJSON")
SECONDS_LONG=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$OUT")
SEGMENTS=$(jq '.data.segment | length' <<<"$TASKJSON")
step "done"
echo "video:     $OUT"
echo "segments:  $SEGMENTS"
echo "duration:  ${SECONDS_LONG}s"
echo "took:      $(( $(date +%s) - START ))s"
