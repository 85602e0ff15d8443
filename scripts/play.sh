#!/usr/bin/env bash
# Builds the quiz and its key tester, and runs the quiz in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
check_build_folder
ensure_build_dependencies
cmake --preset release >/dev/null
# Everything that `cmake --install build/release` installs, the key tester with the quiz.
cmake --build --preset release >/dev/null
exec build/release/app/veldran "$@"
