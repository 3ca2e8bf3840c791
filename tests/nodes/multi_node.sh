#!/usr/bin/env bash
# Three headless render nodes and two cloud instances on one PostgreSQL database, behind one address
# (a round-robin TCP proxy): twenty short narrations, one node killed (SIGKILL) while it holds a task and
# one instance stopped mid-run. Passes when every task ends SUCCESS, each recorded exactly once, with
# no FAIL: the killed node's tasks were rendered by the others, nothing was lost, nothing was taken from
# a live node.
# Needs CLOUD_TEST_POSTGRES (scripts/with-postgres.sh sets it) and the binaries in BUILD_DIR (build).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$ROOT/${BUILD_DIR:-build}
NODE_BINARY=${NODE_BINARY:-$BUILD/mireval}  # the render nodes: any build of the program will do
TASKS=${TASKS:-20}
[ -n "${CLOUD_TEST_POSTGRES:-}" ] || { echo "multi_node: CLOUD_TEST_POSTGRES is not set" >&2; exit 2; }
for tool in curl jq ffmpeg psql python3; do
  command -v $tool >/dev/null || { echo "multi_node: $tool is missing" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/mireval-nodes.XXXXXX)
PIDS=()
finish() {
  local rc=$? pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ $rc -ne 0 ]; then
    for log in "$WORK"/*.log; do echo "--- $log"; tail -n 30 "$log" | cut -c1-300; done
  fi
  psql -q "$CLOUD_TEST_POSTGRES" -c "DROP DATABASE IF EXISTS $DB WITH (FORCE)" >/dev/null 2>&1 || true
  rm -rf "$WORK"
  exit $rc
}
trap finish EXIT
fail() { echo "multi_node: $*" >&2; exit 1; }

DB=multi_node_$$
psql -q "$CLOUD_TEST_POSTGRES" -c "CREATE DATABASE $DB" >/dev/null
DATABASE_URL=${CLOUD_TEST_POSTGRES%/*}/$DB
ACCOUNT=13700000000
PASSWORD=$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')

# Waits until the log holds the text; $3 seconds at most.
wait_for_log() {
  local log=$1 text=$2 limit=${3:-30} _
  for _ in $(seq 1 $((limit * 10))); do grep -q "$text" "$log" 2>/dev/null && return 0; sleep 0.1; done
  fail "no \"$text\" in $log after $limit s"
}

# The instances hand work out on short leases so that a lost node's tasks move on within seconds; the
# grace outlasts the nodes' 5 s reconnect delay, so a node whose instance stopped keeps its task.
start_instance() {
  local name=$1
  "$BUILD/mireval-cloud" --data "$WORK/$name" --port 0 --account "$ACCOUNT" --password "$PASSWORD" --dev-api \
    --database "$DATABASE_URL" --instance "$name" --lease-s 30 --reconnect-grace-s 8 --instance-stale-s 4 \
    --tick-ms 200 --node-tasks 2 >"$WORK/$name.log" 2>&1 &
  PIDS+=($!)
  eval "${name}_PID=$!"
  wait_for_log "$WORK/$name.log" "listening on"
  eval "${name}_PORT=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$WORK/$name.log" | grep -o '[0-9]*$')"
}
start_instance a
start_instance b
python3 "$ROOT/tests/nodes/round_robin_proxy.py" "$a_PORT" "$b_PORT" >"$WORK/proxy.log" 2>&1 &
PIDS+=($!)
PROXY_PID=$!
wait_for_log "$WORK/proxy.log" "listening on"
API=http://127.0.0.1:$(grep -o '[0-9]*$' "$WORK/proxy.log")

start_node() {
  local n=$1 dir=$WORK/node$1
  mkdir -p "$dir/home"
  (cd "$dir" && HOME=$dir/home MIREVAL_API_URL=$API MIREVAL_WS_URL=${API/http/ws}/ws \
    MIREVAL_ACCOUNT=$ACCOUNT MIREVAL_PASSWORD=$PASSWORD exec "$NODE_BINARY" --headless) >"$WORK/node$n.log" 2>&1 &
  PIDS+=($!)
  eval "NODE${n}_PID=$!"
}
for n in 1 2 3; do start_node $n; done
for n in 1 2 3; do wait_for_log "$WORK/node$n.log" '连接成功' 60; done

TOKEN=$(curl -sS -X POST "$API/user/login" -H 'Content-Type: application/json' \
  --data-binary "{\"acc\":\"$ACCOUNT\",\"pass\":\"$(printf %s "$PASSWORD" | md5sum | cut -d' ' -f1)\"}" | jq -r .data.token)
[ -n "$TOKEN" ] && [ "$TOKEN" != null ] || fail "cannot log in"
call() { curl -sS --fail -X POST "$API$1" -H 'Content-Type: application/json' -H "Authorization: $TOKEN" --data-binary "$2"; }

# A small film and twenty tasks of one sentence each, the speech made by the node (espeak-ng via the cloud).
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=160x90:rate=10:duration=4 \
  -f lavfi -i sine=duration=4 -shortest -pix_fmt yuv420p "$WORK/film.mp4"
ids=()
for i in $(seq 1 "$TASKS"); do
  body=$(jq -n --arg path "$WORK/film.mp4" --arg remarks "task-$i" '{path: $path, remarks: $remarks,
    videoduration: 4, speek: true, segments: [{start: 0, end: 3, ost: 0, narration: "第一句话"}]}')
  ids+=("$(call /dev/narrate "$body" | jq -r .data.taskid)")
done

# The node that received the first order is killed while it holds it.
victim=""
for _ in $(seq 1 300); do
  for n in 1 2 3; do grep -q 'clipTask' "$WORK/node$n.log" && { victim=$n; break 2; }; done
  sleep 0.1
done
[ -n "$victim" ] || fail "no node received a task"
eval "kill -KILL \$NODE${victim}_PID"
eval "wait \$NODE${victim}_PID" 2>/dev/null || true
echo "multi_node: node $victim killed while it held a task"

statuses() { call /aigc/narrate/tasklist "{\"page\":1,\"size\":100}" | jq -r '.list[].status'; }
succeeded() { statuses | grep -c '^SUCCESS$' || true; }

# The second instance stops once a quarter of the work is done, the way a load balancer takes one out:
# no new connection reaches it, the requests it serves end (a node's speech takes a second or two), then
# it stops and its nodes' push connections move to the first.
for _ in $(seq 1 1200); do [ "$(succeeded)" -ge $((TASKS / 4)) ] && break; sleep 0.2; done
kill -USR1 "$PROXY_PID"
sleep 3
kill -TERM "$b_PID"
wait "$b_PID" || true
echo "multi_node: instance b stopped after $(succeeded) tasks"

deadline=$(($(date +%s) + 300))
while [ "$(succeeded)" -lt "$TASKS" ]; do
  statuses | grep -q '^FAIL$' && fail "a task failed: $(call /aigc/narrate/tasklist '{"page":1,"size":100}' | jq -c '[.list[] | select(.status == "FAIL") | {id, message}]')"
  [ "$(date +%s)" -lt $deadline ] || fail "only $(succeeded) of $TASKS tasks done after 5 minutes"
  sleep 0.5
done

# Each task's SUCCESS was recorded once, over both instances.
for id in "${ids[@]}"; do
  count=$(cat "$WORK/a.log" "$WORK/b.log" | grep -c "任务\[$id\]结束: SUCCESS" || true)
  [ "$count" = 1 ] || fail "task $id: SUCCESS recorded $count times"
done
refused=$(cat "$WORK/a.log" "$WORK/b.log" | grep -c '不予记录' || true)
for n in 1 2 3; do
  [ "$n" = "$victim" ] && continue
  echo "multi_node: node $n was handed $(grep -c 'event clipTask' "$WORK/node$n.log" || true) orders"
done
echo "multi_node: $TASKS tasks, each SUCCESS exactly once ($refused late reports refused)"
