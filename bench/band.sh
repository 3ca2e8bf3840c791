# Subtitle-band detection on a two-hour 1080p film with burnt-in subtitles, asked the way the page asks
# it: the bound Core.DetectSubtitleBand through the bridge of a Mireval in browser mode. Sourced by
# bench/run.sh. The film is made once (a two-minute piece joined 60 times without re-encoding) and kept
# in $BENCH/cache.

BAND_FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
BAND_SENTENCES=("Where were you last night?" "I waited for hours by the gate" "Nobody told me you were back"
                "Just keep driving" "The river is higher this year" "Quiet, they can hear us"
                "Take the key and go" "We should have left in June" "Jump!" "Your brother played guitar"
                "It is only a question of money" "Why would anybody lie to you?" "Give me a reason to stay")

# A drawtext chain: a new sentence every 4 s, shown for 3 s, centred near the bottom, 52 px white with a
# black outline. The sentences go to files in $2 (no quoting inside the filter graph).
band_captions() {
  local seconds=$1 folder=$2 i=0 t chain=""
  mkdir -p "$folder"
  for ((t = 0; t + 4 <= seconds; t += 4, i++)); do
    printf '%s' "${BAND_SENTENCES[$((i % ${#BAND_SENTENCES[@]}))]}" > "$folder/c$i.txt"
    chain+="${chain:+,}drawtext=fontfile=$BAND_FONT:textfile=$folder/c$i.txt:enable='between(t,$t.5,$((t + 3)).5)'"
    chain+=":fontsize=52:fontcolor=white:borderw=3:bordercolor=black:x=(w-tw)/2:y=h-130"
  done
  echo "$chain"
}

make_long_film() {
  local film=$1 dir
  dir=$(dirname "$film")
  [ -s "$film" ] && return
  mkdir -p "$dir"
  # Two pictures a second with a key frame every two seconds: the size stays small, the seeking is a film's.
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=2:duration=120" \
    -vf "$(band_captions 120 "$dir/captions")" -c:v libx264 -preset veryfast -crf 30 -g 4 -pix_fmt yuv420p \
    "$dir/piece.mp4"
  local _
  for _ in $(seq 1 60); do echo "file '$dir/piece.mp4'"; done > "$dir/pieces.txt"
  ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$dir/pieces.txt" -c copy "$dir/joined.mp4"
  mv "$dir/joined.mp4" "$film"
}

# The rows the captions really mark: the same captions over flat grey, once a second, every pixel off by
# more than 32 grey levels; prints "top..bottom" (bottom exclusive).
band_truth() {
  local dir=$1
  ffmpeg -hide_banner -loglevel error -f lavfi -i "color=c=0x808080:size=1920x1080:rate=1:duration=120" \
    -vf "$(band_captions 120 "$dir/truth-captions"),format=gray" -f rawvideo pipe:1 |
    python3 -c '
import sys
width, height = 1920, 1080
marks = bytes(0 if abs(v - 128) <= 32 else 1 for v in range(256))
rows = set()
while True:
    frame = sys.stdin.buffer.read(width * height)
    if len(frame) < width * height:
        break
    frame = frame.translate(marks)
    rows.update(y for y in range(height) if frame.find(1, y * width, (y + 1) * width) >= 0)
print(f"{min(rows)}..{max(rows) + 1}" if rows else "none")
'
}

# A second Mireval, in browser mode on a free port, whose bridge the measurement calls. Its resource
# server cannot have the fixed port (the headless client holds it) and says so in its log; nothing here
# needs it.
start_browser_client() {
  local dir=$BENCH/band-client _
  mkdir -p "$dir/home"
  (cd "$dir" && HOME=$dir/home MIREVAL_API_URL=$API MIREVAL_WS_URL=${API/http/ws}/ws exec "$MIREVAL" --browser=0) \
    > "$BENCH/band-client.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 1 100); do grep -q 'browser mode: http' "$BENCH/band-client.log" 2>/dev/null && break; sleep 0.1; done
  BROWSER_URL=$(grep -o 'http://127.0.0.1:[0-9]*' "$BENCH/band-client.log" | head -1)
  [ -n "$BROWSER_URL" ] || { echo "Mireval did not start in browser mode:"; cat "$BENCH/band-client.log"; exit 1; }
}

# One bridge call; prints "seconds {json answer}".
detect_band_once() {
  NODE_PATH=$ROOT/frontend/node_modules node - "$BROWSER_URL" "$1" <<'JS'
const WebSocket = require('ws')
const [url, film] = process.argv.slice(2)
const ws = new WebSocket(`${url.replace('http', 'ws')}/bridge?key=${process.env.MIREVAL_RUN_KEY}`, { origin: url })
let started
ws.on('open', () => {
  started = process.hrtime.bigint()
  ws.send(JSON.stringify({ type: 'call', id: 1, service: 'Core', method: 'DetectSubtitleBand', args: [film] }))
})
ws.on('message', (data) => {
  const message = JSON.parse(data)
  if (message.type !== 'result' || message.id !== 1) return
  const seconds = Number(process.hrtime.bigint() - started) / 1e9
  if (!message.ok) { console.error(message.error); process.exit(1) }
  console.log(seconds.toFixed(3), JSON.stringify(message.value))
  process.exit(0)
})
ws.on('error', (e) => { console.error(e.message); process.exit(1) })
JS
}

bench_band() {
  step "subtitle band detection on a two-hour 1080p film ($ROUNDS runs)"
  local film=$BENCH/cache/band/film-2h-1080p.mp4 times=() answer=""
  make_long_film "$film"
  start_browser_client
  local _ out
  for _ in $(seq 1 "$ROUNDS"); do
    out=$(detect_band_once "$film")
    times+=("${out%% *}")
    answer=${out#* }
  done
  report "subtitle band detection, 2 h 1080p film (s)" "$(median "${times[@]}")"
  local top height
  top=$(jq -r .top <<<"$answer")
  height=$(jq -r .height <<<"$answer")
  report "subtitle band: found / caption rows (px)" \
    "$top..$((top + height)) (confidence $(jq -r '.confidence * 100 | round / 100' <<<"$answer")) / $(band_truth "$(dirname "$film")")"
}
