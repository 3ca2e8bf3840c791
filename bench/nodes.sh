# Throughput that grows with render nodes: twenty short narrations (a 4 s film, one sentence of speech
# each) rendered by one headless node, then by two, each node with its one default worker, both times
# against a fresh cloud of their own (so the benchmark's other client takes no share). Prints the
# wall times, their ratio and how many tasks each node was handed. Sourced by bench/run.sh.

NODES_TASKS=${NODES_TASKS:-20}

# Starts a cloud in $1 for the account; sets NODES_API.
nodes_cloud() {
  local dir=$1 _
  mkdir -p "$dir"
  "$CLOUD" --port 0 --data "$dir" --account "$ACCOUNT" --password "$PASSWORD" --dev-api --tick-ms 200 \
    > "$dir/cloud.log" 2>&1 &
  PIDS+=($!)
  NODES_CLOUD_PID=$!
  for _ in $(seq 1 100); do grep -q 'listening on' "$dir/cloud.log" 2>/dev/null && break; sleep 0.1; done
  NODES_API=$(grep -o 'http://127.0.0.1:[0-9]*' "$dir/cloud.log" | head -1)
  [ -n "$NODES_API" ] || { echo "the cloud did not start:"; cat "$dir/cloud.log"; exit 1; }
}

# Starts headless node $2 against the cloud; its folder and log under $1.
nodes_node() {
  local dir=$1/node$2 _
  mkdir -p "$dir/home"
  (cd "$dir" && HOME=$dir/home MIREVAL_API_URL=$NODES_API MIREVAL_WS_URL=${NODES_API/http/ws}/ws \
    MIREVAL_ACCOUNT=$ACCOUNT MIREVAL_PASSWORD=$PASSWORD exec "$MIREVAL" --headless) > "$dir/node.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 1 150); do grep -q '连接成功' "$dir/node.log" 2>/dev/null && return; sleep 0.2; done
  echo "node $2 did not connect:"; cat "$dir/node.log"; exit 1
}

# Renders NODES_TASKS narrations with $1 nodes; sets NODES_SECONDS and NODES_COUNTS (tasks per node).
nodes_run() {
  local count=$1 dir=$BENCH/nodes-$1 token n i start body pids_before=${#PIDS[@]}
  nodes_cloud "$dir"
  for ((n = 1; n <= count; n++)); do nodes_node "$dir" $n; done
  token=$(curl -sS -X POST "$NODES_API/user/login" -H 'Content-Type: application/json' \
    --data-binary "{\"acc\":\"$ACCOUNT\",\"pass\":\"$(printf %s "$PASSWORD" | md5sum | cut -d' ' -f1)\"}" | jq -r .data.token)
  start=$(now)
  for ((i = 1; i <= NODES_TASKS; i++)); do
    body=$(jq -n --arg path "$BENCH/nodes-film.mp4" --arg phrase "${PHRASES[$((i % 20))]}" '{path: $path,
      videoduration: 4, speek: true, segments: [{start: 0.5, end: 3.5, ost: 0, narration: $phrase}]}')
    curl -sS --fail -X POST "$NODES_API/dev/narrate" -H 'Content-Type: application/json' -H "Authorization: $token" \
      --data-binary "$body" > /dev/null
  done
  local deadline=$(($(date +%s) + 900)) done_count=0
  while [ "$done_count" -lt "$NODES_TASKS" ]; do
    done_count=$(grep -c '结束: SUCCESS' "$dir/cloud.log" || true)
    grep -q '结束: FAIL' "$dir/cloud.log" && { echo "a narration failed:"; grep '结束: FAIL' "$dir/cloud.log"; exit 1; }
    [ "$(date +%s)" -lt "$deadline" ] || { echo "only $done_count narrations after 15 minutes"; exit 1; }
    sleep 0.1
  done
  NODES_SECONDS=$(elapsed "$start" "$(now)")
  NODES_COUNTS=""
  for ((n = 1; n <= count; n++)); do NODES_COUNTS+="${NODES_COUNTS:+ + }$(grep -c 'event clipTask' "$dir/node$n/node.log" || true)"; done
  # This run's cloud and nodes stop before the next run starts.
  for pid in "${PIDS[@]:$pids_before}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  PIDS=("${PIDS[@]:0:$pids_before}")
}

bench_nodes() {
  step "$NODES_TASKS narrations on one render node vs two (one worker each)"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=4 \
    -f lavfi -i sine=frequency=220:duration=4 -shortest -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -c:a aac "$BENCH/nodes-film.mp4"
  local one_seconds
  nodes_run 1
  one_seconds=$NODES_SECONDS
  report "$NODES_TASKS narrations, one node (s; tasks handed out)" "$NODES_SECONDS ($NODES_COUNTS)"
  nodes_run 2
  report "$NODES_TASKS narrations, two nodes (s; tasks per node)" "$NODES_SECONDS ($NODES_COUNTS)"
  report "speed-up of two nodes over one (wall time ratio)" "$(ratio "$one_seconds" "$NODES_SECONDS")"
}
