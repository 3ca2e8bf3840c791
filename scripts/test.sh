#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh

(cd "${BUILD_DIR:-build}" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

# The page's unit tests and the browser end-to-end suites.
if [ -f scripts/test_web.sh ]; then
  bash scripts/test_web.sh
fi
