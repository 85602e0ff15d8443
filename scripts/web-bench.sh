#!/usr/bin/env bash
# Builds the web page and prints its figures, each with its floor measured in the same run, in
# headless Chromium (bench/web/measure.cjs): page weight, first screen, key to frame, idle.
# --brief measures each once, quickly, as CI does; without it, the full run (about a minute).
# It never fails on a figure, only when the build or the browser fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
check_build_folder
ensure_packages scripts/packages/test.txt
bash scripts/web.sh
ensure_web_test_packages
NODE_PATH=web/node_modules node bench/web/measure.cjs "$@"
