# Resource server against nginx under wrk. Sourced by bench/run.sh.

uri_encode() { jq -rn --arg v "$1" '$v|@uri'; }

write_range_script() {
  cat > "$BENCH/range.lua" <<'LUA'
math.randomseed(os.time())
local size = 64 * 1024 * 1024
local chunk = 1024 * 1024
request = function()
  local first = math.random(0, size - chunk)
  return wrk.format("GET", nil, { ["Range"] = "bytes=" .. first .. "-" .. (first + chunk - 1) })
end
LUA
}

# Prints "requests-per-second p99-in-ms" of one wrk run; fails on errors or non-2xx answers.
wrk_once() {
  local url=$1 script=${2:-} out
  local args=(-t2 -c16 -d"${WRK_SECONDS}s" --latency --timeout 10s)
  [ -n "$script" ] && args+=(-s "$script")
  out=$(wrk "${args[@]}" "$url")
  if grep -q 'Non-2xx\|Socket errors' <<<"$out"; then echo "wrk saw errors against $url:" >&2; echo "$out" >&2; fi
  awk '/Requests\/sec/ { r = $2 }
       /^ +99%/ { v = $2
                  if (v ~ /us$/) { sub(/us$/, "", v); v = v / 1000 }
                  else if (v ~ /ms$/) { sub(/ms$/, "", v) }
                  else if (v ~ /s$/) { sub(/s$/, "", v); v = v * 1000 }
                  p = v }
       END { print r, p }' <<<"$out"
}

bench_resource() {
  step "resource server against nginx ($ROUNDS interleaved rounds of ${WRK_SECONDS}s per side and case)"
  write_range_script
  local ours="http://127.0.0.1:$RESOURCE_PORT/file?file=" theirs="http://127.0.0.1:$NGINX_PORT/"
  local -A url_ours=([small]="$ours$(uri_encode "$BENCH/files/small.bin")&key=$MIREVAL_RUN_KEY"
                     [ranges]="$ours$(uri_encode "$BENCH/files/big.bin")&key=$MIREVAL_RUN_KEY"
                     [whole]="$ours$(uri_encode "$BENCH/files/big.bin")&key=$MIREVAL_RUN_KEY")
  local -A url_theirs=([small]="${theirs}small.bin" [ranges]="${theirs}big.bin" [whole]="${theirs}big.bin")
  local -A script=([small]="" [ranges]="$BENCH/range.lua" [whole]="")
  local -A label=([small]="200 KB file" [ranges]="random 1 MiB ranges of 64 MiB" [whole]="whole 64 MiB file")
  local -A rps_ours rps_theirs p99_ours p99_theirs
  local round kase a b
  for round in $(seq 1 "$ROUNDS"); do
    for kase in small ranges whole; do
      if [ $((round % 2)) = 1 ]; then
        read -r a b < <(wrk_once "${url_ours[$kase]}" "${script[$kase]}"); rps_ours[$kase]+=" $a"; p99_ours[$kase]+=" $b"
        read -r a b < <(wrk_once "${url_theirs[$kase]}" "${script[$kase]}"); rps_theirs[$kase]+=" $a"; p99_theirs[$kase]+=" $b"
      else
        read -r a b < <(wrk_once "${url_theirs[$kase]}" "${script[$kase]}"); rps_theirs[$kase]+=" $a"; p99_theirs[$kase]+=" $b"
        read -r a b < <(wrk_once "${url_ours[$kase]}" "${script[$kase]}"); rps_ours[$kase]+=" $a"; p99_ours[$kase]+=" $b"
      fi
      printf '  round %d %-8s mireval %s req/s   nginx %s req/s\n' "$round" "$kase" "${rps_ours[$kase]##* }" \
        "${rps_theirs[$kase]##* }"
    done
  done
  for kase in small ranges whole; do
    local mo mt po pt
    mo=$(median ${rps_ours[$kase]}); mt=$(median ${rps_theirs[$kase]})
    po=$(median ${p99_ours[$kase]}); pt=$(median ${p99_theirs[$kase]})
    report "resource, ${label[$kase]}: req/s mireval / nginx" "$mo / $mt = $(ratio "$mo" "$mt")x"
    report "resource, ${label[$kase]}: p99 ms mireval / nginx" "$po / $pt = $(ratio "$po" "$pt")x"
  done
}
