# How fast the page appears in browser mode, each figure the median over ROUNDS*3 fresh browser contexts (no
# cache, no stored cookies) of one headless Chromium (Debian's, driven by the e2e tests' playwright-core):
# - a logged-in start, the everyday one: first contentful paint, when the menu is drawn, and when the
#   settings page is shown after a mouse click on its menu entry given at the frame that entry is first
#   drawn ("menu usable");
# - a first start without a login: first contentful paint and when the login form is shown (its menu lies
#   under the login dialog's mask then, so a click there would not reach it).
# Every time is read in the page at every frame. The click goes through the browser's input path like a
# person's (CDP Input events at the entry's centre), not through a script that first looks the entry up:
# that took several protocol round trips, each queued behind the page's own tasks, and measured them.
# Beside the times, what does not depend on how busy the machine is: the script bytes (as sent) and files
# read until the menu answered, and the main thread's busy time (tasks, and script within them) by then.
# Sourced by bench/run.sh; run it on an idle machine, since a busy one measures the machine.

# A Mireval in browser mode on a free port whose page is measured; it serves the embedded page, or the
# folder MIREVAL_PAGE_DIR names. With "logged-in", a token of the benchmark's account is stored before it
# starts, as a returning user has one.
start_page_client() {
  local dir=$BENCH/page-client-$1 _ token
  mkdir -p "$dir/home"
  if [ "$1" = logged-in ]; then
    token=$(curl -sS --fail -X POST "$API/user/login" -H 'Content-Type: application/json' \
      --data-binary "$(jq -nc --arg a "$ACCOUNT" --arg p "$(printf %s "$PASSWORD" | md5sum | cut -d' ' -f1)" \
        '{acc: $a, pass: $p}')" | jq -r .data.token)
    mkdir -p "$dir/home/.cache/zuvo"
    (umask 077 && printf %s "$token" > "$dir/home/.cache/zuvo/ZUVOENV.ENV")
  fi
  (cd "$dir" && HOME=$dir/home MIREVAL_API_URL=$API MIREVAL_WS_URL=${API/http/ws}/ws exec "$MIREVAL" --browser=0) \
    > "$dir.log" 2>&1 &
  PAGE_PID=$!
  PIDS+=($PAGE_PID)
  for _ in $(seq 1 100); do grep -q 'browser mode: http' "$dir.log" 2>/dev/null && break; sleep 0.1; done
  PAGE_URL=$(grep -o 'http://127.0.0.1:[0-9]*/?key=[0-9a-zA-Z]*' "$dir.log" | head -1)
  [ -n "$PAGE_URL" ] || { echo "Mireval did not start in browser mode:"; cat "$dir.log"; exit 1; }
}

# Prints one line per context, the times from navigation start. Logged in: "<first contentful paint ms>
# <menu drawn ms> <menu usable ms> <script bytes> <script files> <main-thread task ms> <script ms>";
# logged out: "<first contentful paint ms> <login form shown ms>".
measure_page_start() {
  NODE_PATH=$ROOT/e2e/node_modules node - "$PAGE_URL" "$1" "$2" <<'JS'
const { chromium } = require('playwright-core')
const [url, runs, start] = process.argv.slice(2)
// When an element (with that text) is first drawn, read in the page at every frame: its time and centre.
// A locator's own wait would do, but it looks again only every 500 ms after its first tries.
const shownAt = (page, selector, text = '') =>
  page.waitForFunction(([selector, text]) => {
    for (const e of document.querySelectorAll(selector)) {
      const box = e.getBoundingClientRect()
      if (e.textContent.includes(text) && box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== 'hidden')
        return { at: performance.now(), x: box.x + box.width / 2, y: box.y + box.height / 2 }
    }
    return false
  }, [selector, text], { polling: 'raf', timeout: 30_000 }).then((handle) => handle.jsonValue())
const click = (cdp, { x, y }) => {
  const mouse = (type) => cdp.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 })
  return Promise.all([mouse('mousePressed'), mouse('mouseReleased')])
}
const args = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync']
;(async () => {
  const browser = await chromium.launch({ executablePath: process.env.MIREVAL_CHROMIUM ?? '/usr/bin/chromium', args })
  for (let i = 0; i < Number(runs); i++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } })
    const page = await context.newPage()
    const cdp = await context.newCDPSession(page)
    await cdp.send('Performance.enable')
    await page.goto(url, { waitUntil: 'commit' })
    const paintTime = () => page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN)
    if (start === 'logged-out') {
      const form = await shownAt(page, '.login-dialog input')
      console.log((await paintTime()).toFixed(0), form.at.toFixed(0))
      await context.close()
      continue
    }
    const entry = await shownAt(page, '.n-menu-item-content', '设置中心')
    await click(cdp, entry)
    const settings = await shownAt(page, '.save-button')
    const paint = await paintTime()
    const [bytes, files] = await page.evaluate(() => {
      const scripts = performance.getEntriesByType('resource').filter((r) => r.name.split('?')[0].endsWith('.js'))
      return [scripts.reduce((sum, r) => sum + (r.encodedBodySize || r.transferSize || 0), 0), scripts.length]
    })
    const metric = (all, name) => (all.find((m) => m.name === name)?.value ?? NaN) * 1000
    const { metrics } = await cdp.send('Performance.getMetrics')
    console.log(paint.toFixed(0), entry.at.toFixed(0), settings.at.toFixed(0), bytes, files,
      metric(metrics, 'TaskDuration').toFixed(0), metric(metrics, 'ScriptDuration').toFixed(0))
    await context.close()
  }
  await browser.close()
})().catch((e) => { console.error(e.message); process.exit(1) })
JS
}

stop_page_client() {
  kill "$PAGE_PID" 2>/dev/null || true
  wait "$PAGE_PID" 2>/dev/null || true
}

bench_page_start() {
  local runs=$((ROUNDS * 3)) paints=() draws=() menus=() bytes=() files=() tasks=() scripts=() forms=()
  local paint draw menu byte file task script form
  step "page start in browser mode, logged in ($runs fresh browser contexts)"
  start_page_client logged-in
  while read -r paint draw menu byte file task script; do
    paints+=("$paint") draws+=("$draw") menus+=("$menu") bytes+=("$byte") files+=("$file") tasks+=("$task") scripts+=("$script")
  done < <(measure_page_start "$runs" logged-in)
  stop_page_client
  report "page start, logged in: first contentful paint, median (ms)" "$(median "${paints[@]}")"
  report "page start, logged in: menu drawn, median (ms)" "$(median "${draws[@]}")"
  report "page start, logged in: menu usable (settings shown after a click), median (ms)" "$(median "${menus[@]}")"
  report "page start: script bytes read until the menu answered, median" "$(median "${bytes[@]}")"
  report "page start: script files read until the menu answered (entry included), median" "$(median "${files[@]}")"
  report "page start: main-thread task time until the menu answered, median (ms)" "$(median "${tasks[@]}")"
  report "page start: script time within it, median (ms)" "$(median "${scripts[@]}")"

  step "page start in browser mode, first start without a login ($runs fresh browser contexts)"
  paints=()
  start_page_client logged-out
  while read -r paint form; do paints+=("$paint") forms+=("$form"); done < <(measure_page_start "$runs" logged-out)
  stop_page_client
  report "page start, logged out: first contentful paint, median (ms)" "$(median "${paints[@]}")"
  report "page start, logged out: login form shown, median (ms)" "$(median "${forms[@]}")"
}
