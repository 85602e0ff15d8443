#!/usr/bin/env bash
# Builds the quiz and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
ensure_packages scripts/packages/play.txt
cmake --preset release >/dev/null
cmake --build --preset release --target veldran >/dev/null
exec build/release/app/veldran "$@"
