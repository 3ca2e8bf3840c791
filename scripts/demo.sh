#!/usr/bin/env bash
# The main job: installs what is missing, builds, makes a sample film that tells a short story in its
# burnt-in dialogue, starts the cloud and a headless Mireval against it, imports the film
# (the cloud reads its lines and shots), has the cloud write a narration of it and waits for the finished
# MP4 in output/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/deps.sh
bash scripts/build.sh mireval mireval-cloud

DEMO=$ROOT/.demo
rm -rf "$DEMO/cloud" "$DEMO/home"
mkdir -p "$DEMO/cloud" "$DEMO/home"
FILM=$DEMO/story-film.mp4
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

# A short story told in its own burnt-in Chinese dialogue, over four scenes (a cut every 15 s).
STORY=("阿明，你终于回来了！" "三年了，村口的老槐树还在。" "爷爷临走前留下了一封信。" "信里说，后山的井下藏着东西。"
       "今晚我们就去后山看看。" "小心，井边的石头很滑。" "这里有一个生锈的铁盒子。" "盒子里是爷爷年轻时的照片。"
       "原来他一直在等奶奶回来。" "我们把照片挂回老屋吧。" "天亮了，村子又热闹起来。" "阿明决定留下来，不走了。")
story_filters() {
  local i start chain="" scenes=("0x1c2a3a" "0x5a3a22" "0x22402e" "0x3a2a4a")
  for i in 0 1 2 3; do
    chain+="${chain:+,}drawbox=x=0:y=0:w=iw:h=ih:color=${scenes[$i]}@0.8:t=fill:enable='between(t,$((i * 15)),$((i * 15 + 15)))'"
  done
  mkdir -p "$DEMO/story"
  for i in "${!STORY[@]}"; do
    printf '%s' "${STORY[$i]}" > "$DEMO/story/line$i.txt"
    start=$((i * 5 + 1))
    chain+=",drawtext=fontfile=$FONT:textfile=$DEMO/story/line$i.txt:fontsize=40:fontcolor=white:borderw=3"
    chain+=":bordercolor=black:x=(w-tw)/2:y=h-th-40:enable='between(t,$start,$((start + 3)).5)'"
  done
  echo "$chain"
}

step "making a one-minute sample film: a short story in burnt-in Chinese dialogue"
if [ ! -s "$FILM" ]; then
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=960x540:rate=25:duration=60" \
    -f lavfi -i "sine=frequency=196:duration=60,volume=0.4" \
    -vf "$(story_filters)" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$FILM"
fi

step "starting the cloud"
build/mireval-cloud --port 0 --data "$DEMO/cloud" --account "$ACCOUNT" --password "$PASSWORD" \
  > "$DEMO/cloud.log" 2>&1 &
CLOUD_PID=$!
for _ in $(seq 1 100); do grep -q 'listening on' "$DEMO/cloud.log" 2>/dev/null && break; sleep 0.1; done
API=$(grep -o 'http://127.0.0.1:[0-9]*' "$DEMO/cloud.log" | head -1)
[ -n "$API" ] || { echo "the cloud did not start:"; cat "$DEMO/cloud.log"; exit 1; }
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

step "importing the film as a material; the cloud reads its dialogue and its shots"
VIDEOID=$(call /aigc/material/add "$(jq -nc --arg p "$FILM" '{path: $p, remarks: "老槐树", type: 1}')" | jq -r .data.id)
UPLOAD=$(call /aigc/file/gettoken '{"upload_type":2,"file_name":"sample-film.mp4","file_size":1}')
PIECE=$(curl -sS --fail -H "Token: $(jq -r .data.token <<<"$UPLOAD")" -F "file=@$FILM" \
  "$(jq -r .data.server_url <<<"$UPLOAD")/api/file/upload" | jq -r .url)
call /aigc/material/parse "$(jq -nc --argjson id "$VIDEOID" --arg u "$PIECE" \
  '{id: $id, duration: 60, files: {video_files: [{id: 1, url: $u}], audio_file: null}}')" >/dev/null
PARSED=1
for _ in $(seq 1 300); do
  DETAIL=$(call /aigc/material/detail "{\"id\":$VIDEOID}")
  PARSED=$(jq -r .data.video.parsestatus <<<"$DETAIL")
  [ "$PARSED" = 1 ] || break
  sleep 1
done
[ "$PARSED" = 2 ] || { echo "the material was not parsed: $DETAIL"; tail -5 "$DEMO/cloud.log"; exit 1; }
echo "lines read from the picture:"
jq -r '.data.scripts[] | "  \(.start)  \(.text)"' <<<"$DETAIL"

step "asking the cloud for a narration of the story (offline writer) and a finished video"
BODY=$(jq -nc --argjson id "$VIDEOID" '{
  videoid: $id, target: 1, plan: 1, duration: 45, voiceid: 111, bgmvolume: 30,
  voicedeploy: {clone_name: "", spk_audio: "", emo_audio: "", speed: "high", pitch: "moderate", voicerate: 1.1,
                volume: 100, emotion: ""},
  subtitle: {position: "lower", fontsize: 60, color: "#ffffff", stroke_color: "#000000", stroke_width: 2,
             blur: 1, blurtop: 470, blurheight: 70}}')
ANSWER=$(call /aigc/narrate/addtask "$BODY")
[ "$(jq -r .status <<<"$ANSWER")" = 2 ] || { echo "submission refused: $ANSWER"; exit 1; }
TASK=$(jq -r .id <<<"$ANSWER")
echo "task $TASK submitted"
for _ in $(seq 1 120); do
  STORYBOARD=$(call /aigc/narrate/gettask "{\"id\":$TASK}")
  [ "$(jq -r .data.task.status <<<"$STORYBOARD")" != GENING ] && break
  sleep 0.5
done
echo "the storyboard the cloud wrote:"
jq -r '.data.segment[] | "  \(.start)-\(.end)s  \(if .ost == 1 then "[原声]" else .narration end)"' <<<"$STORYBOARD"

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
