#!/usr/bin/env bash
# Installs what the tests need, then builds everything and runs every test as CTest's workflow
# `all` (CMakePresets.json): the debug build's tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset debug); the web page in three browsers, format and lint,
# each fuzzer for a minute and each benchmark once, briefly, on trees of their own that fixtures
# build (preset checks); and the signal path twenty times over (preset loop). One label's tests
# alone: ctest --preset all -L LABEL (docs/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
check_build_folder
ensure_build_dependencies
ensure_packages scripts/packages/test.txt
ensure_packages scripts/packages/web.txt
ensure_npm
# The page's packages and its tests', as web/package-lock.json pins them.
ensure_web_test_packages

# Each step's report (Testing/STEP.xml) keeps what a skipped test said; the screen shows only
# that it was skipped. The reasons follow the run, whether it passed or not.
reports=(build/debug/Testing/{debug,checks,loop}.xml)
rm -f "${reports[@]}"
status=0
cmake --workflow --preset all || status=$?
python3 tests/skipped-tests.py "${reports[@]}" 2>/dev/null || true
exit $status
