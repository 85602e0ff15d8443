#!/usr/bin/env bash
# Every C++ file of the repository is as clang-format writes it (.clang-format).
# Usage: format-test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
