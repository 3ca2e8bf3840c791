# Shared helpers of bench/run.sh: packages, media, the servers it starts and stops, small statistics.
# Sourced, not run. Expects ROOT, BENCH, MIREVAL, CLOUD, NGINX_PORT.

step() { printf '\n==> %s\n' "$*"; }

# Prints "name: value" into the summary and on the console.
report() {
  printf '%-58s %s\n' "$1" "$2" | tee -a "$BENCH/summary.txt"
}

need_packages() {
  local missing=()
  command -v nginx >/dev/null || missing+=(nginx-light)
  command -v wrk >/dev/null || missing+=(wrk)
  command -v jq >/dev/null || missing+=(jq)
  command -v curl >/dev/null || missing+=(curl)
  command -v ffmpeg >/dev/null || missing+=(ffmpeg)
  command -v espeak-ng >/dev/null || missing+=(espeak-ng)
  command -v bc >/dev/null || missing+=(bc)
  command -v python3 >/dev/null || missing+=(python3-minimal)
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# A film like the demo's: 640x360 at 25 fps with a band of burnt-in source subtitles and a tone.
make_film() {
  local path=$1 seconds=$2
  local font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=196:duration=$seconds,volume=0.4" \
    -vf "drawbox=x=0:y=300:w=iw:h=50:color=black@0.6:t=fill,drawtext=fontfile=$font:text='原片字幕 第%{eif\:t/5+1\:d}句':fontcolor=white:fontsize=26:x=(w-tw)/2:y=310" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$path"
}

make_files() {
  mkdir -p "$1"
  head -c 204800 /dev/urandom > "$1/small.bin"
  head -c 67108864 /dev/urandom > "$1/big.bin"
}

PIDS=()
stop_all() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}

start_cloud() {
  ACCOUNT=bench
  PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  mkdir -p "$BENCH/cloud"
  "$CLOUD" --port 0 --data "$BENCH/cloud" --account "$ACCOUNT" --password "$PASSWORD" --dev-api > "$BENCH/cloud.log" 2>&1 &
  PIDS+=($!)
  local _
  for _ in $(seq 1 100); do grep -q 'listening on' "$BENCH/cloud.log" 2>/dev/null && break; sleep 0.1; done
  API=$(grep -o 'http://127.0.0.1:[0-9]*' "$BENCH/cloud.log" | head -1)
  [ -n "$API" ] || { echo "the cloud did not start:"; cat "$BENCH/cloud.log"; exit 1; }
}

# ffmpeg and ffprobe as Mireval finds them in ./ffmpeg/bin of its working folder: the real programs,
# each run logged as "start end tool subject" so that the time spent inside the tools can be told apart;
# the subject is "film" when the run reads the benchmark's film, "other" otherwise.
install_tool_probes() {
  local bin=$1/ffmpeg/bin tool
  mkdir -p "$bin"
  for tool in ffmpeg ffprobe; do
    cat > "$bin/$tool" <<WRAP
#!/bin/bash
s=\$EPOCHREALTIME
subject=other
for a in "\$@"; do [ "\$a" = "$BENCH/film.mp4" ] && subject=film; done
$(command -v $tool) "\$@"
rc=\$?
printf '%s %s $tool %s\n' "\$s" "\$EPOCHREALTIME" "\$subject" >> "$BENCH/tools.log"
exit \$rc
WRAP
    chmod +x "$bin/$tool"
  done
}

start_client() {
  CLIENT_DIR=$BENCH/client
  mkdir -p "$CLIENT_DIR/home"
  install_tool_probes "$CLIENT_DIR"
  (cd "$CLIENT_DIR" && HOME=$CLIENT_DIR/home MIREVAL_API_URL=$API MIREVAL_WS_URL=${API/http/ws}/ws \
    MIREVAL_ACCOUNT=$ACCOUNT MIREVAL_PASSWORD=$PASSWORD exec "$MIREVAL" --headless) > "$BENCH/client.log" 2>&1 &
  CLIENT_PID=$!
  PIDS+=($CLIENT_PID)
  local token_file=$CLIENT_DIR/home/.cache/zuvo/ZUVOENV.ENV _
  for _ in $(seq 1 150); do
    [ -s "$token_file" ] && grep -q '连接成功' "$BENCH/client.log" 2>/dev/null && break
    sleep 0.2
  done
  [ -s "$token_file" ] || { echo "Mireval did not log in:"; cat "$BENCH/client.log"; exit 1; }
  TOKEN=$(cat "$token_file")
}

start_nginx() {
  mkdir -p "$BENCH/nginx"
  cat > "$BENCH/nginx/nginx.conf" <<CONF
worker_processes auto;
user root;
pid $BENCH/nginx/nginx.pid;
error_log $BENCH/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 1000000;
  default_type application/octet-stream;
  client_body_temp_path $BENCH/nginx/body;
  server { listen 127.0.0.1:$NGINX_PORT; root $BENCH/files; }
}
CONF
  nginx -c "$BENCH/nginx/nginx.conf" -g 'daemon off;' &
  PIDS+=($!)
  local _
  for _ in $(seq 1 50); do curl -sf -o /dev/null "http://127.0.0.1:$NGINX_PORT/small.bin" && return; sleep 0.1; done
  echo "nginx did not start:"; cat "$BENCH/nginx/error.log"; exit 1
}

# Logs in to the cloud as the benchmark's account without a client (the password goes as its MD5).
login_cloud() {
  local digest
  digest=$(printf %s "$PASSWORD" | md5sum | cut -d' ' -f1)
  TOKEN=$(curl -sS --fail -X POST "$API/user/login" -H 'Content-Type: application/json' \
    --data-binary "$(jq -nc --arg a "$ACCOUNT" --arg p "$digest" '{acc: $a, pass: $p}')" | jq -r .data.token)
  [ -n "$TOKEN" ] && [ "$TOKEN" != null ] || { echo "could not log in to the cloud"; exit 1; }
}

# POST to the cloud as the logged-in user.
call() {
  curl -sS --fail -X POST "$API$1" -H 'Content-Type: application/json' -H "Authorization: $TOKEN" --data-binary "$2"
}
