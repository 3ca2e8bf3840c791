#!/usr/bin/env bash
# The page's suites: its type check and lint, front-end unit tests (Vitest), the browser end-to-end
# suite (Playwright driving Debian's Chromium against `mireval --browser=0` and `mireval-cloud`), then
# the desktop window smoke test under Xvfb. Expects the programs built in $BUILD_DIR (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build}
# Playwright must never download a browser of its own: it drives /usr/bin/chromium.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

# npm ci only when the lock file changed since the last install (the hash is kept in node_modules).
npm_ci_if_needed() {
  local dir=$1 stamp="$1/node_modules/.mireval-lock-sha256" hash
  hash=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$hash" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund)
    printf '%s' "$hash" > "$stamp"
  fi
}

for program in mireval mireval-cloud; do
  [ -x "$BUILD_DIR/$program" ] || { echo "test_web: $BUILD_DIR/$program is missing; build first" >&2; exit 1; }
done

npm_ci_if_needed frontend
echo "== page type check (vue-tsc) and lint (ESLint)"
(cd frontend && npm run --silent typecheck && npm run --silent lint)

echo "== page unit tests (Vitest)"
(cd frontend && npx vitest run)

echo "== browser end-to-end tests (Playwright, headless Chromium)"
npm_ci_if_needed e2e
(cd e2e && npx playwright test)

echo "== desktop window smoke test (Xvfb)"
bash tests/shell/desktop_smoke.sh "$BUILD_DIR/mireval"
