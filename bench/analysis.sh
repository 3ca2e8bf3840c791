# The cloud's analysis of a two-hour 1080p film at 24 pictures a second with burnt-in Chinese
# dialogue: the time from "/aigc/material/parse" to the parsed material, with what it found (lines read
# against lines drawn, shot changes). The cloud reads the original film (it lies on this machine); the
# upload it is handed is a small piece, as a client's would be. Sourced by bench/run.sh. The film is made
# once (a two-minute piece joined 60 times without re-encoding) and kept in $BENCH/cache.

ANALYSIS_FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
ANALYSIS_LINES=("你终于回来了，我等了你三年" "这件事你别管了" "师父说过，高手从不轻易出手" "快走！他们马上就要追上来了"
                "这封信你一定要亲手交给将军" "我不相信命运，我只相信我自己" "今天的事情，谁也不许说出去"
                "你看，那边的灯火就是我们的家" "对不起，我骗了你这么久" "明天天一亮，我们就出发")

# A line every 4 s shown for 3 s, 56 px white with a black outline near the bottom; a cut to another
# scene every 20 s (a full-picture colour wash), so the shots have something to find.
analysis_filters() {
  local seconds=$1 folder=$2 i=0 t chain=""
  mkdir -p "$folder"
  for ((t = 20; t < seconds; t += 40)); do
    chain+="${chain:+,}drawbox=x=0:y=0:w=iw:h=ih:color=0x302820@0.85:t=fill:enable='between(t,$t,$((t + 20)))'"
  done
  for ((t = 0; t + 4 <= seconds; t += 4, i++)); do
    printf '%s' "${ANALYSIS_LINES[$((i % ${#ANALYSIS_LINES[@]}))]}" > "$folder/l$i.txt"
    chain+=",drawtext=fontfile=$ANALYSIS_FONT:textfile=$folder/l$i.txt:enable='between(t,$t.5,$((t + 3)).5)'"
    chain+=":fontsize=56:fontcolor=white:borderw=3:bordercolor=black:x=(w-tw)/2:y=h-140"
  done
  echo "$chain"
}

make_analysis_film() {
  local film=$1 dir
  dir=$(dirname "$film")
  [ -s "$film" ] && return
  mkdir -p "$dir"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=24:duration=120" \
    -f lavfi -i "sine=frequency=220:duration=120" -vf "$(analysis_filters 120 "$dir/lines")" \
    -c:v libx264 -preset veryfast -crf 26 -g 240 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest "$dir/piece.mp4"
  local _
  for _ in $(seq 1 60); do echo "file '$dir/piece.mp4'"; done > "$dir/pieces.txt"
  ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$dir/pieces.txt" -c copy "$dir/joined.mp4"
  mv "$dir/joined.mp4" "$film"
}

# Uploads a file to the cloud's upload server; prints its URL.
analysis_upload() {
  local token
  token=$(call /aigc/file/gettoken '{"upload_type":2,"file_name":"piece.mp4","file_size":1}')
  curl -sS --fail -H "Token: $(jq -r .data.token <<<"$token")" -F "file=@$1" \
    "$(jq -r .data.server_url <<<"$token")/api/file/upload" | jq -r .url
}

analyse_once() {
  local film=$1 piece=$2 id url started status=1 detail
  id=$(call /aigc/material/add "$(jq -nc --arg p "$film" '{path: $p, type: 1}')" | jq -r .data.id)
  url=$(analysis_upload "$piece")
  started=$(now)
  call /aigc/material/parse "$(jq -nc --argjson id "$id" --arg u "$url" \
    '{id: $id, duration: 7200, files: {video_files: [{id: 1, url: $u}], audio_file: null}}')" >/dev/null
  while [ "$status" = 1 ]; do
    sleep 2
    detail=$(call /aigc/material/detail "$(jq -nc --argjson id "$id" '{id: $id}')")
    status=$(jq -r .data.video.parsestatus <<<"$detail")
  done
  printf '%s' "$detail" > "$BENCH/analysis-detail.json"
  echo "$(elapsed "$started" "$(now)") $(jq -c '[.data.video.parsestatus, (.data.scripts | length), .data.scripts[0:3]]' <<<"$detail")"
  # The next round adds the same film again.
  call /aigc/material/delete "$(jq -nc --argjson id "$id" '{id: $id}')" >/dev/null
}

bench_analysis() {
  step "analysis of a two-hour 1080p film by the cloud ($ROUNDS runs)"
  local film=$BENCH/cache/analysis/film-2h-1080p24.mp4 times=() out="" _ round
  make_analysis_film "$film"
  for round in $(seq 1 "$ROUNDS"); do
    out=$(analyse_once "$film" "$(dirname "$film")/piece.mp4")
    echo "  round $round: $out"
    times+=("${out%% *}")
  done
  report "film analysis, 2 h 1080p 24 fps film (s)" "$(median "${times[@]}")"
  report "film analysis: lines read / drawn" "$(jq '.[1]' <<<"${out#* }") / 1800"
  local errors
  errors=$(python3 "$ROOT/bench/reading_errors.py" "$BENCH/analysis-detail.json" "$(dirname "$film")/lines" 120)
  report "film analysis: character errors (%), drawn lines missed" "${errors% *} %, ${errors#* }"
  grep -o '素材\[[0-9]*\]解析完成.*' "$BENCH/cloud.log" | tail -1 | sed 's/^/  /'
}
