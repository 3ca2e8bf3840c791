#!/usr/bin/env bash
# The main job: installs, builds, and narrates a sample film end to end against the local reference cloud.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh

cat <<'TXT'
Mireval is built: build/mireval --version prints its version, build/mireval --headless runs its services.

The narration demo is not wired yet. Once the narration engine lands this script will:
  1. generate a sample source film (about a minute, with sound and a band of burnt-in subtitles),
  2. start the local reference cloud (build/mireval-devcloud) and a headless client against it,
  3. submit a narration task with Chinese narration sentences,
  4. show the stages as they arrive and print the path of the finished MP4 in output/.
TXT
build/mireval --version
