# Narration benchmarks through the cloud and a headless Mireval. Sourced by
# bench/run.sh.

# Sentences of about three seconds of espeak-ng speech each.
PHRASES=(他决定继续追查下去 画面终于安静下来 她悄悄打开那扇门 远处传来一阵钟声 他们在雨中告别
         老人讲起当年往事 城市的灯一盏盏亮 少年握紧手中的信 列车缓缓驶出车站 夜色里有人在等待
         她想起小时候的家 朋友们再次相聚 风吹过空旷的街道 一切都回到了原点 他终于说出了真相
         新的一天又开始了 窗外的雪越下越大 她把照片放进盒子 故事还没有结束 答案一直就在眼前)

# n segments, six seconds apart, each with a three-second script stretch and one sentence.
segments_json() {
  local n=$1 i out="["
  for ((i = 0; i < n; i++)); do
    [ $i -gt 0 ] && out+=","
    out+="{\"start\":$((2 + 6 * i)),\"end\":$((5 + 6 * i)),\"ost\":0,\"narration\":\"${PHRASES[$((i % 20))]}\"}"
  done
  echo "$out]"
}

# Submits a composition task with a blurred band and no burnt-in subtitles (so the picture can be
# compared with the source); prints the task id.
submit_task() {
  local n=$1 clip=${2:-true} body
  body=$(jq -n --arg path "$BENCH/film.mp4" --argjson segments "$(segments_json "$n")" --argjson clip "$clip" '{
    path: $path, remarks: "bench.mp4", speek: true, clip: $clip, bgmvolume: 30,
    subtitle: {position: "nosubtitle", fontsize: 60, color: "#ffffff", stroke_color: "#000000", stroke_width: 2,
               blur: 1, blurtop: 296, blurheight: 58},
    segments: $segments}')
  local answer
  answer=$(call /dev/narrate "$body")
  [ "$(jq -r .status <<<"$answer")" = 2 ] || { echo "submission refused: $answer" >&2; exit 1; }
  jq -r .data.taskid <<<"$answer"
}

task_json() { call /aigc/narrate/gettask "{\"id\":$1}"; }

# Waits for SUCCESS; prints the time it was seen. The poll is one curl every 0.1 s matched in the shell:
# a poll that starts jq every few milliseconds takes a good part of a core from the narration it times.
wait_success() {
  local id=$1 json
  local deadline=$(($(date +%s) + 900))
  while :; do
    json=$(task_json "$id")
    case "$json" in
      *'"status":"SUCCESS"'*) now; return ;;
      *'"status":"FAIL"'*) echo "task $id failed: $(jq -r .data.task.message <<<"$json")" >&2; exit 1 ;;
    esac
    [ "$(date +%s)" -lt "$deadline" ] || { echo "task $id: no result after 15 minutes" >&2; exit 1; }
    sleep 0.1
  done
}

# From the tool log: the assembly's start (the first probe of the film after `since`; the speech is
# measured earlier, while it is synthesised), the tool time inside [start, end] with overlapping runs
# counted once, and the number of ffmpeg and ffprobe runs in that span.
tool_figures() {
  local since=$1 until=$2 start
  start=$(awk -v since="$since" '$1 >= since && $3 == "ffprobe" && $4 == "film" { print $1; exit }' \
    <(sort -n "$BENCH/tools.log"))
  [ -n "$start" ] || { echo "no probe of the film after $since in the tool log" >&2; exit 1; }
  awk -v since="$start" -v until="$until" '
    $1 >= since && $2 <= until + 1 { n++; s[n] = $1; e[n] = $2; kind[$3]++ }
    END {
      # sort by start (insertion sort: a few hundred runs)
      for (i = 2; i <= n; i++) { a = s[i]; b = e[i]; j = i - 1
        while (j > 0 && s[j] > a) { s[j+1] = s[j]; e[j+1] = e[j]; j-- } s[j+1] = a; e[j+1] = b }
      total = 0; cs = s[1]; ce = e[1]
      for (i = 2; i <= n; i++) { if (s[i] > ce) { total += ce - cs; cs = s[i]; ce = e[i] } else if (e[i] > ce) ce = e[i] }
      if (n > 0) total += ce - cs
      printf "%.6f %.3f %d %d\n", s[1], total, kind["ffmpeg"], kind["ffprobe"]
    }' "$BENCH/tools.log"
}

# Runs one narration of n segments; sets RUN_TASK, RUN_WALL (assembly: first tool run to SUCCESS),
# RUN_TOOLS (time inside the tools), RUN_OVERHEAD, RUN_FFMPEG, RUN_FFPROBE, RUN_OUTPUT.
run_narration() {
  local n=$1 since finished first
  since=$(now)
  RUN_TASK=$(submit_task "$n")
  finished=$(wait_success "$RUN_TASK")
  read -r first RUN_TOOLS RUN_FFMPEG RUN_FFPROBE < <(tool_figures "$since" "$finished")
  RUN_WALL=$(elapsed "$first" "$finished")
  RUN_OVERHEAD=$(elapsed "$RUN_TOOLS" "$RUN_WALL")
  RUN_OUTPUT=$(task_json "$RUN_TASK" | jq -r .data.task.path)
}

# The windows Mireval cut, as "start length speech" lines: each script start (the segments lie six
# seconds apart, so no gap is closed) for as long as its speech, rounded to milliseconds.
task_windows() {
  local json path start seconds
  json=$(task_json "$1")
  jq -r '.data.segment | sort_by(.start)[] | "\(.start) \(.speechdir)"' <<<"$json" | while read -r start path; do
    [[ "$path" = /* ]] || path=$CLIENT_DIR/$path
    seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$path")
    printf '%s %s %s\n' "$start" "$(awk -v s="$seconds" 'BEGIN { printf "%.3f", int(s * 1000 + 0.5) / 1000 }')" "$path"
  done
}

# One ffmpeg pass over the windows: trimmed, blurred, 30 fps, concatenated with the speech under each
# window. $1 = windows file, $2 = output, $3 = "final" (libx264 slow CRF 18, AAC) or "truth" (lossless
# picture only).
one_pass() {
  local windows=$1 output=$2 kind=$3 inputs=() graph="" joins="" n=0 start length speech
  while read -r start length speech; do
    inputs+=(-ss "$start" -t "$length" -i "$BENCH/film.mp4")
    n=$((n + 1))
  done < "$windows"
  # Picture and sound are joined apart, so that the picture's frames are the same in both kinds.
  local i=0 sounds=""
  while read -r start length speech; do
    graph+="[$i:v]split=2[m$i][t$i];[t$i]crop=iw:58:0:296,boxblur=10:10[f$i];[m$i][f$i]overlay=0:296,fps=30[v$i];"
    joins+="[v$i]"
    if [ "$kind" = final ]; then
      inputs+=(-i "$speech")
      graph+="[$((n + i)):a]aresample=22050,aformat=channel_layouts=mono,apad,atrim=duration=$length[a$i];"
      sounds+="[a$i]"
    fi
    i=$((i + 1))
  done < "$windows"
  graph+="${joins}concat=n=$n:v=1:a=0[v]"
  [ "$kind" = final ] && graph+=";${sounds}concat=n=$n:v=0:a=1[a]"
  if [ "$kind" = final ]; then
    ffmpeg -v error -y "${inputs[@]}" -filter_complex "$graph" -map '[v]' -map '[a]' -c:v libx264 -preset slow \
      -crf 18 -r 30 -c:a aac -ar 22050 -ac 1 "$output"
  else
    ffmpeg -v error -y "${inputs[@]}" -filter_complex "$graph" -map '[v]' -c:v libx264 -preset ultrafast -qp 0 \
      "$output"
  fi
}

# The windows cut straight from the source the way the narration engine times its cuts (each window
# seeked, trimmed and turned to 30 fps on its own, "-r 30"), losslessly, blurred, joined: frame for frame
# what the engine's composition shows. (The one pass above turns frames to 30 fps inside its graph,
# which repeats other frames of a 25 fps film; each side is compared with the truth of its own timing.)
cut_truth() {
  local windows=$1 output=$2 folder=$BENCH/truth-cuts start length speech i=0
  rm -rf "$folder"; mkdir -p "$folder"
  : > "$folder/list.txt"
  while read -r start length speech; do
    ffmpeg -v error -y -ss "$start" -i "$BENCH/film.mp4" -t "$length" -c:v libx264 -preset ultrafast -r 30 -crf 0 \
      -filter_complex "[0:v]split=2[m][t];[t]crop=iw:58:0:296,boxblur=10:10[f];[m][f]overlay=0:296" -an \
      "$folder/$i.mp4" </dev/null
    echo "file '$folder/$i.mp4'" >> "$folder/list.txt"
    i=$((i + 1))
  done < "$windows"
  ffmpeg -v error -y -f concat -safe 0 -i "$folder/list.txt" -c copy "$output"
}

# "PSNR SSIM" of a video's picture against the lossless truth, each frame matched with the truth's frame
# of the same moment (bench/fidelity.py says why a plain frame-by-frame pairing misleads).
fidelity() { python3 "$ROOT/bench/fidelity.py" "$1" "$2"; }

bench_composition() {
  step "20-segment narration against one ffmpeg pass ($ROUNDS interleaved rounds)"
  local round walls="" refs="" psnr="" ssim="" rpsnr="" rssim="" t0 t1 p s
  for round in $(seq 1 "$ROUNDS"); do
    run_narration 20
    task_windows "$RUN_TASK" > "$BENCH/windows.txt"
    if [ "$round" = 1 ]; then
      one_pass "$BENCH/windows.txt" "$BENCH/truth.mkv" truth
      cut_truth "$BENCH/windows.txt" "$BENCH/cut-truth.mkv"
    fi
    t0=$(now); one_pass "$BENCH/windows.txt" "$BENCH/onepass.mp4" final; t1=$(now)
    refs+=" $(elapsed "$t0" "$t1")"
    walls+=" $RUN_WALL"
    read -r p s < <(fidelity "$RUN_OUTPUT" "$BENCH/cut-truth.mkv"); psnr+=" $p"; ssim+=" $s"
    read -r p s < <(fidelity "$BENCH/onepass.mp4" "$BENCH/truth.mkv"); rpsnr+=" $p"; rssim+=" $s"
    printf '  round %d: mireval %ss (%s ffmpeg, %s ffprobe runs, %ss inside them)   one pass %ss\n' "$round" \
      "$RUN_WALL" "$RUN_FFMPEG" "$RUN_FFPROBE" "$RUN_TOOLS" "${refs##* }"
  done
  local mw mr
  mw=$(median $walls); mr=$(median $refs)
  report "composition, 20 x 3 s: wall s mireval / one pass" "$mw / $mr = $(ratio "$mw" "$mr")x"
  report "composition: tool runs per narration" "$RUN_FFMPEG ffmpeg, $RUN_FFPROBE ffprobe"
  report "composition: PSNR dB against the source windows" "mireval $(median $psnr), one pass $(median $rpsnr)"
  report "composition: SSIM against the source windows" "mireval $(median $ssim), one pass $(median $rssim)"
}

bench_engine_overhead() {
  step "engine time outside the tools at 10 and 40 segments ($ROUNDS interleaved rounds)"
  local round o10="" o40=""
  for round in $(seq 1 "$ROUNDS"); do
    run_narration 10; o10+=" $RUN_OVERHEAD"
    run_narration 40; o40+=" $RUN_OVERHEAD"
    printf '  round %d: 10 segments %ss, 40 segments %ss outside the tools\n' "$round" "${o10##* }" "${o40##* }"
  done
  local m10 m40
  m10=$(median $o10); m40=$(median $o40)
  report "engine overhead outside the tools, 10 / 40 segments (s)" "$m10 / $m40 (growth $(ratio "$m40" "$m10")x for 4x segments)"
}

bench_idle_rss() {
  report "idle RSS of mireval --headless after the runs (MiB)" \
    "$(awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$CLIENT_PID/status")"
}

# Time from a "clipTask" push on the channel to the task's first status report at the cloud.
bench_push_latency() {
  step "clipTask push to the first status report ($ROUNDS rounds)"
  local round id t0 t1 lags="" status
  for round in $(seq 1 "$ROUNDS"); do
    id=$(submit_task 1 false)
    t0=$(now)
    call /dev/push "{\"type\":\"clipTask\",\"data\":{\"id\":$id,\"speek\":true}}" >/dev/null
    while :; do
      status=$(task_json "$id" | jq -r .data.task.status)
      [ "$status" != GENOK ] && break
    done
    t1=$(now)
    lags+=" $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')"
    wait_success "$id" >/dev/null
  done
  report "clipTask push to first status report (ms, polling resolution ~10 ms)" "$(median $lags)"
}
