#!/usr/bin/env bash
# Builds everything and runs every test: the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded parts under ThreadSanitizer, the format and lint
# checks, and each benchmark once, briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
ensure_packages scripts/packages/play.txt
ensure_packages scripts/packages/test.txt

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug

echo "== threaded parts with ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -L threads

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== lint"
git ls-files 'src/*.cpp' 'app/*.cpp' | xargs clang-tidy -p build/debug --quiet 2>/dev/null

echo "== benchmarks, once each"
cmake --preset bench >/dev/null
cmake --build --preset bench
scripts/bench.sh --brief
