# How fast the page appears in browser mode: first contentful paint, when the menu is drawn and the time
# until it answers a click (read in the page at every frame), each the median over ROUNDS*3 fresh browser
# contexts (no cache, no stored cookies) of one headless Chromium (Debian's, driven by the e2e tests'
# playwright-core). Beside the times, what does not depend on
# how busy the machine is: the script bytes (as sent) and files read until the menu answered, and the
# main thread's busy time (tasks, and script within them) by then. Sourced by bench/run.sh; run it on an
# idle machine, since a busy one measures the machine.

# A Mireval in browser mode on a free port whose page is measured; it serves the embedded page, or the
# folder MIREVAL_PAGE_DIR names.
start_page_client() {
  local dir=$BENCH/page-client _
  mkdir -p "$dir/home"
  (cd "$dir" && HOME=$dir/home MIREVAL_API_URL=$API MIREVAL_WS_URL=${API/http/ws}/ws exec "$MIREVAL" --browser=0) \
    > "$BENCH/page-client.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 1 100); do grep -q 'browser mode: http' "$BENCH/page-client.log" 2>/dev/null && break; sleep 0.1; done
  PAGE_URL=$(grep -o 'http://127.0.0.1:[0-9]*/?key=[0-9a-zA-Z]*' "$BENCH/page-client.log" | head -1)
  [ -n "$PAGE_URL" ] || { echo "Mireval did not start in browser mode:"; cat "$BENCH/page-client.log"; exit 1; }
}

# Prints one line per context: "<first contentful paint ms> <menu drawn ms> <menu usable ms> <script bytes> <script files>
# <main-thread task ms> <script ms>", the times from navigation start.
measure_page_start() {
  NODE_PATH=$ROOT/e2e/node_modules node - "$PAGE_URL" "$1" <<'JS'
const { chromium } = require('playwright-core')
const [url, runs] = process.argv.slice(2)
// When an element (with that text) is first drawn, read in the page at every frame. A locator's own wait
// would do, but it looks again only every 500 ms after its first tries, which hides anything shorter.
const shownAt = (page, selector, text = '') =>
  page.waitForFunction(([selector, text]) => {
    const drawn = [...document.querySelectorAll(selector)].some((e) => {
      const box = e.getBoundingClientRect()
      return e.textContent.includes(text) && box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== 'hidden'
    })
    return drawn && performance.now()
  }, [selector, text], { polling: 'raf', timeout: 30_000 }).then((at) => at.jsonValue())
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
    // Usable: the settings entry of the menu is drawn and a click on it shows that page. The click is
    // dispatched on the entry itself, since the login dialog of a fresh start may lie over the menu.
    const entry = page.locator('.n-menu-item-content', { hasText: '设置中心' })
    const drawn = await shownAt(page, '.n-menu-item-content', '设置中心')
    await entry.dispatchEvent('click')
    const menu = await shownAt(page, '.save-button')
    const paint = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN)
    const [bytes, files] = await page.evaluate(() => {
      const scripts = performance.getEntriesByType('resource').filter((r) => r.name.split('?')[0].endsWith('.js'))
      return [scripts.reduce((sum, r) => sum + (r.encodedBodySize || r.transferSize || 0), 0), scripts.length]
    })
    const metric = (all, name) => (all.find((m) => m.name === name)?.value ?? NaN) * 1000
    const { metrics } = await cdp.send('Performance.getMetrics')
    console.log(paint.toFixed(0), drawn.toFixed(0), menu.toFixed(0), bytes, files,
      metric(metrics, 'TaskDuration').toFixed(0), metric(metrics, 'ScriptDuration').toFixed(0))
    await context.close()
  }
  await browser.close()
})().catch((e) => { console.error(e.message); process.exit(1) })
JS
}

bench_page_start() {
  local runs=$((ROUNDS * 3)) paints=() draws=() menus=() bytes=() files=() tasks=() scripts=() paint draw menu byte file task script
  step "page start in browser mode ($runs fresh browser contexts)"
  start_page_client
  while read -r paint draw menu byte file task script; do
    paints+=("$paint") draws+=("$draw") menus+=("$menu") bytes+=("$byte") files+=("$file") tasks+=("$task") scripts+=("$script")
  done < <(measure_page_start "$runs")
  report "page start: first contentful paint, median (ms)" "$(median "${paints[@]}")"
  report "page start: menu drawn, median (ms)" "$(median "${draws[@]}")"
  report "page start: menu usable (settings shown), median (ms)" "$(median "${menus[@]}")"
  report "page start: script bytes read until the menu answered, median" "$(median "${bytes[@]}")"
  report "page start: script files read until the menu answered (entry included), median" "$(median "${files[@]}")"
  report "page start: main-thread task time until the menu answered, median (ms)" "$(median "${tasks[@]}")"
  report "page start: script time within it, median (ms)" "$(median "${scripts[@]}")"
}
